#include "page_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPluginLoader>

#include <future>
#include <mutex>
#include <stdexcept>

// Qt's context that every OpenGL context of the process shares with (Qt GUI's own, used by the web engine
// the same way). Qt makes it as the application starts when Qt::AA_ShareOpenGLContexts is set, which costs
// the start-up the whole OpenGL initialisation; the program makes it here instead, just before the engine
// needs it.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

// The library beside the executable, wherever the program folder is: the library has to be the one built
// and installed with this executable.
QString LibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(PageViewLibraryName);
}

// The shared context, made on the calling thread and handed to the main one. The engine's library checks
// for it when it loads and draws with it from its first view on.
void MakeShareContext()
{
    if (qt_gl_global_share_context())
        return;
    auto* context = new QOpenGLContext;
    context->create();
    context->moveToThread(QCoreApplication::instance()->thread());
    qt_gl_set_global_share_context(context);
}

struct Preload
{
    std::once_flag started;
    std::future<void> loaded;
};

Preload& ThePreload()
{
    static Preload preload;
    return preload;
}

} // namespace

void PreloadPageViewLibrary()
{
    Preload& preload = ThePreload();
    std::call_once(preload.started, [&preload] {
        const QString path = LibraryPath();
        preload.loaded = std::async(std::launch::async, [path] {
            MakeShareContext();
            // Only the linking happens here; a failure is reported by the loading that needs the view.
            QLibrary library(path);
            library.load();
        });
    });
}

PageView* MakePageView(const QString& programFolder, QWidget* parent)
{
    Preload& preload = ThePreload();
    if (preload.loaded.valid())
        preload.loaded.wait();
    else
        MakeShareContext();
    QPluginLoader loader(LibraryPath());
    auto* maker = qobject_cast<PageViewMaker*>(loader.instance());
    if (!maker)
        throw std::runtime_error(
            QStringLiteral("The page view cannot be started: %1.").arg(loader.errorString()).toStdString());
    return maker->makePageView(programFolder, parent);
}
