// Takes screenshots of the application shell's windows on the running X display (scripts/screenshots runs
// it under Xvfb): the splash, the first-run window, the sign-in window, the main window with each menu
// open, and the current-user card. Usage: vitacard-shell-screenshots OUTPUT-FOLDER
#include "accounts/sign_in_window.h"
#include "app/first_account_window.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/program_icon.h"
#include "app/shell_test_helpers.h"
#include "app/splash_window.h"
#include "app/window_registry.h"
#include "support/test_program.h"
#include "ui/user_interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <cstdio>

namespace {

QString g_folder;
int g_failures = 0;

void Shot(const QString& name)
{
    QTest::qWait(400);
    const QString path = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    if (QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0) {
        std::fprintf(stderr, "could not take %s\n", qPrintable(path));
        ++g_failures;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

void FirstRun()
{
    TestProgram folder(false);
    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();
    Tick(program.windows().find<frmSplash>(WindowName::frmSplash)->Timer1, 49);
    auto* first = program.windows().find<FirstAccountWindow>(WindowName::FirstAccount);
    QTest::keyClicks(first->txtUserName, QStringLiteral("alice"));
    QTest::keyClicks(first->txtPassword, QStringLiteral("secret"));
    QTest::keyClicks(first->txtRepeat, QStringLiteral("secret"));
    first->txtRepeat->setFocus();
    Shot(QStringLiteral("first-run"));
}

void Run()
{
    TestProgram folder;
    folder.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    folder.addAccount(QStringLiteral("bob"), QStringLiteral("other"));
    folder.addProfile(QStringLiteral("Ada Lovelace"));
    folder.addProfile(QStringLiteral("Alan Turing"));
    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();
    auto* splash = program.windows().find<frmSplash>(WindowName::frmSplash);
    splash->Timer1->stop();
    Shot(QStringLiteral("splash"));

    Tick(splash->Timer1, 49);
    auto* login = program.windows().find<frmLogin>(WindowName::frmLogin);
    QTest::keyClicks(login->txtPassword, QStringLiteral("secret"));
    login->txtPassword->setFocus();
    Shot(QStringLiteral("sign-in"));

    QTest::keyClick(login->txtPassword, Qt::Key_Return);
    auto* main = program.windows().find<MDIForm1>(WindowName::MDIForm1);
    // No window manager runs under Xvfb to maximise the window; give it the screen.
    main->setGeometry(main->screen()->availableGeometry());
    Shot(QStringLiteral("main"));

    for (QMenu* menu : {main->Inf, main->use}) {
        main->menuBar()->setActiveAction(menu->menuAction());
        Shot(QStringLiteral("main-menu-") + menu->objectName().toLower());
        menu->hide();
        QTest::qWait(100);
    }

    main->AB->trigger();
    Shot(QStringLiteral("main-add-window"));
    main->CUU->trigger();
    Shot(QStringLiteral("card"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);
    FirstRun();
    QTest::qWait(200);
    Run();
    return g_failures == 0 ? 0 : 1;
}
