// A damaged database file at start-up, through the whole program: a file cut short, one with bytes changed
// in the middle (its first page intact), and a zero-length file each give the program's message naming the
// file and an orderly end; never a crash, never a start with empty tables, and the file is left as it was.
#include "app/program.h"
#include "app/splash_window.h"
#include "app/window_registry.h"
#include "data/connection.h"
#include "data/database.h"
#include "data/database_error.h"
#include "support/refused_start.h"
#include "support/test_program.h"
#include "ui/user_interaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Enough records for a few dozen pages, so that the damage lies well past the first page.
constexpr int Records = 2000;

// Adds the records in one transaction (the program's own connection settings), then closes, which folds
// the write-ahead log into the file.
void fill(const TestProgram& program)
{
    Connection connection = Connection::open(program.databasePath(), TestProgram::Password);
    connection.exec("BEGIN;");
    sqlite3_stmt* insert = nullptr;
    QVERIFY(sqlite3_prepare_v2(connection.handle(),
                               "INSERT INTO vitacard (Name, age, address, phone, email, sex, Who) "
                               "VALUES (?, '41', ?, '555 0100', 'someone@example.org', 'Female', 'alice')",
                               -1, &insert, nullptr) == SQLITE_OK);
    for (int i = 0; i < Records; ++i) {
        const QByteArray name = QStringLiteral("Person %1").arg(i).toUtf8();
        const QByteArray address = QStringLiteral("%1 Long Road\nSome Town").arg(i).toUtf8();
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, address.constData(), int(address.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    connection.exec("COMMIT;");
}

} // namespace

class TestDamagedDatabase : public QObject
{
    Q_OBJECT

private slots:
    void damagedFileIsReportedAndEnds_data();
    void damagedFileIsReportedAndEnds();
    void tornFirstPageOpensFromTheLog();
};

void TestDamagedDatabase::damagedFileIsReportedAndEnds_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    const QString unreadable = QStringLiteral("password setting is wrong or the file is damaged");
    const QString tableUnread = QStringLiteral("cannot be read");
    QTest::newRow("cut to half, between pages") << "half-page-boundary" << tableUnread;
    QTest::newRow("cut to half, inside a page") << "half-inside-page" << tableUnread;
    QTest::newRow("cut after the first page") << "first-page-only" << tableUnread;
    QTest::newRow("bytes flipped in the middle") << "flipped-middle" << tableUnread;
    QTest::newRow("one byte flipped in the last page") << "flipped-last-page" << tableUnread;
    QTest::newRow("bytes flipped in the first page") << "flipped-first-page" << unreadable;
    QTest::newRow("zero-length file") << "zero-length" << QStringLiteral("is empty");
}

void TestDamagedDatabase::damagedFileIsReportedAndEnds()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    constexpr qsizetype Page = 4096;

    TestProgram folder;
    folder.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    fill(folder);
    const QString path = folder.databasePath();
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    QByteArray bytes = ReadFile(path);
    QVERIFY2(bytes.size() >= 20 * Page, "the database should span many pages");

    const qsizetype middle = (bytes.size() / Page / 2) * Page;
    if (damage == "half-page-boundary") {
        bytes.truncate(middle);
    } else if (damage == "half-inside-page") {
        bytes.truncate(middle + Page / 2 + 7);
    } else if (damage == "first-page-only") {
        bytes.truncate(Page);
    } else if (damage == "flipped-middle") {
        for (qsizetype i = middle + 1000; i < middle + 1016; ++i)
            bytes[i] = char(~bytes[i]);
    } else if (damage == "flipped-last-page") {
        bytes[bytes.size() - Page + 2000] = char(bytes[bytes.size() - Page + 2000] ^ 0x01);
    } else if (damage == "flipped-first-page") {
        for (qsizetype i = 100; i < 116; ++i)
            bytes[i] = char(~bytes[i]);
    } else if (damage == "zero-length") {
        bytes.clear();
    }
    QVERIFY(WriteFile(path, bytes));
    CheckRefusedStart(folder, reason, QStringLiteral("Vitacard will now close."));
}

// A power cut while a checkpoint rewrote the first page: its first bytes (SQLCipher's salt) are garbage,
// and the write-ahead log still holds the page. The first connection cannot read the file, but closing it
// writes the page back from the log: the program opens the file at its first start, with every card.
void TestDamagedDatabase::tornFirstPageOpensFromTheLog()
{
    TestProgram program;
    fill(program);
    const pid_t writer = ::fork();
    QVERIFY(writer >= 0);
    if (writer == 0) {
        // Killed in effect: the log is never folded into the file.
        Connection connection = Connection::open(program.databasePath(), TestProgram::Password);
        connection.exec("PRAGMA wal_autocheckpoint = 0;");
        // Enough to grow the file, so that the log holds a new first page (it records the file's size).
        connection.exec("BEGIN;");
        for (int i = 0; i < Records; ++i)
            connection.exec("INSERT INTO vitacard (Name, address) VALUES ('After the checkpoint', "
                            "hex(randomblob(100)));");
        connection.exec("COMMIT;");
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(writer, &status, 0), writer);
    QVERIFY(QFileInfo::exists(program.databasePath() + QStringLiteral("-wal")));
    {
        QFile file(program.databasePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(QByteArray(16, '\x5a')), qint64(16));
    }
    Database db;
    try {
        program.openDatabase(db);
    } catch (const DatabaseError& error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(db.ProfileRecords().RecordCount(), 2 * Records);
}

QTEST_MAIN(TestDamagedDatabase)
#include "test_damaged_database.moc"
