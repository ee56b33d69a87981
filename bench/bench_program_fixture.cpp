#include "bench_program_fixture.h"

#include "bench_support.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/password_hash.h"

#include <QDir>
#include <QFile>
#include <sqlcipher/sqlite3.h>

namespace BenchProgram {

using namespace Bench;

namespace {

void copyAsset(const QString& name, const QString& to)
{
    const QString from = QStringLiteral(VITACARD_SOURCE_DIR "/assets/") + name;
    if (!QFile::exists(to) && !QFile::copy(from, to))
        throw DatabaseError(QStringLiteral("cannot copy %1").arg(from));
}

} // namespace

int sizeOf(const benchmark::State& state)
{
    return int(state.range(0));
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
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
    if (const auto found = made.find(count); found != made.end())
        return found->second;
    const QString folder = QDir(scratchFolder()).filePath(QStringLiteral("program-%1").arg(count));
    QDir().mkpath(folder + QStringLiteral("/vitacard"));
    QFile ini(folder + QStringLiteral("/vitacard.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        throw DatabaseError(QStringLiteral("cannot write the settings file"));
    ini.write("[database]\npassword=" + Password.toUtf8() + "\n");
    ini.close();
    copyAsset(QStringLiteral("img100.gif"), folder + QStringLiteral("/img100.gif"));
    copyAsset(QStringLiteral("trans.gif"), folder + QStringLiteral("/vitacard/trans.gif"));

    const QString path = folder + QLatin1Char('/') + DatabaseFileName;
    generateDatabase(path, count);
    RawDatabase db(path);
    Statement insert{db.prepare("INSERT INTO Login (User, Pass, Question, Answer) VALUES (?, ?, ?, ?)")};
    bindText(insert.stmt, 1, UserName.toUtf8());
    bindText(insert.stmt, 2, PasswordHash::hash(UserPassword).toUtf8());
    bindText(insert.stmt, 3, QByteArrayLiteral("Pet?"));
    bindText(insert.stmt, 4, QByteArrayLiteral("Rex"));
    if (sqlite3_step(insert.stmt) != SQLITE_DONE)
        throw DatabaseError(QStringLiteral("cannot add the account"));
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
    if (!QTest::qWaitForWindowActive(window))
        throw DatabaseError(QStringLiteral("a window did not become active"));
}

} // namespace BenchProgram
