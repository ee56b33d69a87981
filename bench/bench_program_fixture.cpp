/*
 * Generates a program folder for a record count on first request, remembers its path for later
 * calls, and supplies the event and window steps for driving the program.
 */
#include "bench_program_fixture.h"

#include "bench_support.h"
#include "data/database.h"
#include "data/database_error.h"

#include <QDir>

namespace BenchProgram {

using namespace Bench;

int sizeOf(const benchmark::State& state)
{
    return int(state.range(0));
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        // Outside a running event loop, processEvents() does not carry out deleteLater(), so those
        // deletions are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

std::map<int, QString>& madeFolders()
{
    static std::map<int, QString> made;
    return made;
}

QString programFolderWith(int count)
{
    std::map<int, QString>& made = madeFolders();
    // A memory-measuring child enters its parent's folder in this map first, so it generates
    // nothing here.
    if (const auto found = made.find(count); found != made.end())
        return found->second;
    const QString folder = QDir(scratchFolder()).filePath(QStringLiteral("program-%1").arg(count));
    makeProgramFolder(folder, count);
    made.emplace(count, folder);
    return folder;
}

QString databaseOf(int count)
{
    return programFolderWith(count) + QLatin1Char('/') + DatabaseFileName;
}

void activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    // Activation can arrive later through the window system, hence the wait.
    if (!QTest::qWaitForWindowActive(window))
        throw DatabaseError(QStringLiteral("a window did not become active"));
}

} // namespace BenchProgram
