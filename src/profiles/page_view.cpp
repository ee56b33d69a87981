#include "page_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPluginLoader>

#include <future>
#include <mutex>
#include <stdexcept>

namespace {

// The library beside the executable, wherever the program folder is: the library has to be the one built
// and installed with this executable.
QString LibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(PageViewLibraryName);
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
    QPluginLoader loader(LibraryPath());
    auto* maker = qobject_cast<PageViewMaker*>(loader.instance());
    if (!maker)
        throw std::runtime_error(
            QStringLiteral("The page view cannot be started: %1.").arg(loader.errorString()).toStdString());
    return maker->makePageView(programFolder, parent);
}
