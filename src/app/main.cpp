// Starts Vitacard: the program's identity, then the splash window; the program ends through
// QuitApplication, never by leaving the event loop.
#include "app/program.h"
#include "app/program_icon.h"
#include "app/program_identity.h"
#include "app/single_instance.h"
#include "data/database.h"
#include "ui/user_interaction.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// The executable's folder as QCoreApplication::applicationDirPath() will give it, before the application
// object exists: Linux names the executable in /proc. Empty elsewhere.
QString ExecutableFolder()
{
#ifdef Q_OS_LINUX
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && path.is_absolute())
        return QFileInfo(QFile::decodeName(path.c_str())).path();
#endif
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<int> answered = AnswerInformationRequest(argc, argv))
        return *answered;
    ProtectProcess();
#ifdef Q_OS_UNIX
    // The page view's sandbox refuses to start as root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    // The page view's web engine is loaded after the application starts (profiles/page_view.h), which makes
    // the OpenGL context it shares then too; it draws through OpenGL, as it would set up, had it been linked.
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        qputenv("QSG_RHI_BACKEND", "opengl");
    // The page view draws through OpenGL, whose compiled shaders Qt would otherwise keep in
    // ~/.cache/qtshadercache-*: the program writes nothing outside its folder.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    // The same for the OpenGL driver's own cache (Mesa's ~/.cache/mesa_shader_cache), unless the user says
    // otherwise; and without a session bus, no bus is started for the program (D-Bus's autolaunch would
    // leave ~/.dbus and a daemon behind): the desktop's features that need one are simply not there.
    for (const char* cache : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"})
        if (!qEnvironmentVariableIsSet(cache))
            qputenv(cache, "true");
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    SetProgramIdentity();
    // One copy per program folder: a second start brings the running copy forward and ends. A folder
    // where no lock can be made is left to the database's opening, which says what is wrong with it.
    // Where the system tells the program's folder before the application object exists, the folder is
    // claimed and the database's opening begun at once: its key derivation (a tenth of a second or more)
    // then runs while the window system starts, before the splash's load step waits for it.
    std::unique_ptr<SingleInstance> instance;
    std::optional<ProgramDatabaseOpening> opening;
    if (const QString early = ExecutableFolder(); !early.isEmpty()) {
        instance = std::make_unique<SingleInstance>(early);
        if (instance->claimFolder() || !instance->runningElsewhere())
            opening = BeginProgramDatabaseOpening(early);
    }
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    // The windows come and go (the splash closes before the sign-in opens); only QuitApplication ends.
    QApplication::setQuitOnLastWindowClosed(false);

    DesktopInteraction interaction;
    const QString folder = QCoreApplication::applicationDirPath();
    Program program(interaction, folder);
    if (!instance || instance->folder() != folder) {
        opening.reset(); // ends before its folder's lock goes
        instance = std::make_unique<SingleInstance>(folder);
    }
    if (!instance->claim([&program] { program.bringForward(); }) && instance->runningElsewhere()) {
        if (instance->askRunningToComeForward())
            return 0;
        interaction.report(instance->error());
        return 1;
    }
    program.db().adoptOpening(std::move(opening));
    program.start();
    return application.exec();
}
