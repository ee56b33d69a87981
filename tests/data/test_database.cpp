// Opening and closing the database file, its encryption, and the password setting.
#include "data/database.h"
#include "data/database_error.h"
#include "data/settings.h"
#include "support/test_program.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <sqlcipher/sqlite3.h>
#include <thread>

// Runs Database and Connection against real encrypted files: opening, refusing, closing, and
// reading the password from the settings file. Each test builds its own TestProgram, which
// supplies the folder and, unless told otherwise, a ready database; the Database is then opened on
// that path or folder and checked through its record sets or its raw handle. Functions ending in
// _data fill a table, and QtTest runs the test of the same name once per row. The profile rows are
// read on a second thread after the opening returns, so a test that uses the raw connection for a
// rewrite waits for that read first.
class TestDatabase : public QObject
{
    Q_OBJECT

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // WriteOnly truncates an existing file, so the result holds exactly these bytes. The QFile
        // closes when the helper returns, which puts the bytes in place before the caller opens
        // the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void opensBothRecordSetsOnTheirFirstRecord()
    {
        TestProgram program;
        program.addProfile(QStringLiteral("Ann"));
        Database db;
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        QVERIFY(db.isOpen());
        QCOMPARE(db.ProfileRecords().Field("Name"), Value("Ann"));
        QVERIFY(db.AccountRecords().AtEOF());
    }

    // One name is stored before the opening and one while the database is open, so the search
    // covers text that may sit in the main file or still in the write-ahead log.
    void storedTextIsNotReadableOnDisk()
    {
        TestProgram program;
        program.addProfile(QStringLiteral("Zebediah Quartermaine"));
        Database db;
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        db.ProfileRecords().AddNew();
        db.ProfileRecords().SetField("name", QStringLiteral("Hieronymus Plaintext"));
        db.ProfileRecords().Update();
        // The files are read while db is still open, because SQLite normally copies the log into
        // the main file and deletes it when the last connection closes.
        for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
            QFile file(program.databasePath() + suffix);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            QVERIFY(!bytes.contains("Zebediah"));
            QVERIFY(!bytes.contains("Hieronymus"));
            // An unencrypted SQLite file begins with this text and keeps its CREATE TABLE
            // statements as plain text, so these two checks cover the header and the schema as
            // well as the rows.
            QVERIFY(!bytes.contains("SQLite format"));
            QVERIFY(!bytes.contains("CREATE TABLE"));
        }
    }

    void refusesWhatItCannotOpen_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing file") << "missing" << TestProgram::Password << "does not exist";
        QTest::newRow("zero-length file") << "empty" << TestProgram::Password << "empty";
        // An empty damage value leaves the good database in place, so here the password alone
        // causes the refusal.
        QTest::newRow("wrong password") << ""
                                        << "Dawnletroz"
                                        << "password setting is wrong or the file is damaged";
        // Random bytes and an unencrypted file expect the same wording as a wrong password, since
        // SQLCipher cannot tell these cases apart: in each one the first page fails to decrypt.
        QTest::newRow("random bytes") << "random" << TestProgram::Password << "password setting is wrong";
        QTest::newRow("plain sqlite file") << "plain" << TestProgram::Password << "password setting is wrong";
    }
    void refusesWhatItCannotOpen()
    {
        QFETCH(QString, damage);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        // The flag asks for a ready database. It is true just for the row without damage; the
        // other rows start with no file and make their own below, except "missing", which stays
        // without one.
        TestProgram program(damage.isEmpty());
        const QString path = program.databasePath();
        if (damage == "empty") {
            writeFile(path, QByteArray());
        } else if (damage == "random") {
            QByteArray bytes(64 * 1024, '\0');
            for (char& c : bytes)
                c = char(QRandomGenerator::global()->generate());
            writeFile(path, bytes);
        } else if (damage == "plain") {
            // No key is set on this handle, so SQLite writes an ordinary unencrypted file that
            // even has a table of the expected name.
            sqlite3* raw = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
            sqlite3_exec(raw, "CREATE TABLE vitacard (Name TEXT);", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
        }
        // The bytes are kept from before the attempt so that the end of the test can show that a
        // refused opening left the file untouched. A missing file gives an empty array.
        const QByteArray before = QFile::exists(path) ? [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }()
                                                      : QByteArray();
        Database db;
        try {
            db.OpenDatabase(path, password);
            QFAIL("the file was opened");
        } catch (const DatabaseError& error) {
            QVERIFY2(error.message().contains(expected), qPrintable(error.message()));
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }
        QVERIFY(!db.isOpen());
        // A refused opening leaves neither a connection nor record sets, and asking for a record
        // set then throws.
        QVERIFY(!db.hasRecordSets());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.ProfileRecords());
        // Nothing was created or changed in the attempt.
        QCOMPARE(QFile::exists(path), damage != "missing");
        if (damage != "missing") {
            QFile after(path);
            QVERIFY(after.open(QIODevice::ReadOnly));
            QCOMPARE(after.readAll(), before);
        }
    }

    // Another program (a second copy starting, the sqlcipher shell) that holds the database for a moment
    // is waited for, from the first read on.
    void waitsForAProgramThatHoldsTheDatabaseAMoment()
    {
        TestProgram program;
        Connection holder = Connection::open(program.databasePath(), TestProgram::Password);
        // With locking_mode EXCLUSIVE a connection keeps its file locks after COMMIT, so the lock
        // goes when the thread calls close(). The DELETE matches no row and leaves the data as it
        // was.
        holder.exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM vitacard WHERE 0;");
        // From here until join() the holder belongs to this thread. The opening below starts while
        // the lock is held and has to outlast the 400 ms.
        std::thread release([&] {
            QThread::msleep(400);
            holder.exec("COMMIT;");
            holder.close();
        });
        Database db;
        // The error is kept and checked after the join. A QVERIFY failing in the catch would
        // return at once and destroy a thread that is still joinable, which ends the whole
        // process.
        QString failure;
        try {
            db.OpenDatabase(program.databasePath(), TestProgram::Password);
        } catch (const DatabaseError& error) {
            failure = error.message();
        }
        release.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(db.isOpen());
    }

    // Unlike a file that cannot be decrypted, a database that opens but lacks a table still
    // throws, yet leaves the connection in place without record sets.
    void missingTableKeepsTheConnection()
    {
        TestProgram program;
        {
            Connection raw = Connection::open(program.databasePath(), TestProgram::Password);
            raw.exec("DROP TABLE Login;");
        }
        Database db;
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 db.OpenDatabase(program.databasePath(), TestProgram::Password));
        QVERIFY(db.DbConnection().has_value());
        QVERIFY(!db.hasRecordSets());
    }

    // The cards are read on a thread after the accounts: an account stored at once, before the read can have
    // ended, waits for it instead of using the connection alongside it, and every card is there after.
    void accountsStoredWhileTheCardsAreRead()
    {
        TestProgram program;
        // A single recursive statement makes the 50000 rows, enough for the read to be still
        // running when the account is stored.
        program.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                           "50000) INSERT INTO vitacard (Name, email) SELECT 'Person ' || i, "
                           "'p' || i || '@example.org' FROM n;"));
        // Each round opens a new Database, so the store meets a fresh background read three times.
        for (int round = 0; round < 3; ++round) {
            Database db;
            db.OpenDatabase(program.databasePath(), TestProgram::Password);
            RecordSet& accounts = db.AccountRecords();
            accounts.AddNew();
            accounts.SetField("User", QStringLiteral("user %1").arg(round));
            accounts.Update();
            QCOMPARE(db.ProfileRecords().RecordCount(), 50000);
            QVERIFY(db.profileRecordsRead());
            db.ProfileRecords().MoveFirst();
            // The stored text is "Person 50000" and the field is "Name", so this also relies on a
            // search that ignores letter case in both. The last row being found shows that the
            // read ran to its end.
            db.ProfileRecords().Find("name", QStringLiteral("person 50000"));
            QCOMPARE(db.ProfileRecords().Field("email"), Value(QStringLiteral("p50000@example.org")));
        }
        QCOMPARE(program.rows("Login").size(), std::size_t(3));
        // Closing while the cards are being read stops the read and ends as ever.
        int ends = 0;
        Database db;
        db.setEndProcessHook([&] { ++ends; });
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        db.CloseDatabase();
        QCOMPARE(ends, 1);
        QVERIFY(!db.isOpen());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.ProfileRecords());
    }

    // A file whose card table lacks a column is refused at the opening, though its rows are read later.
    void cardTableWithoutItsColumnsIsRefusedAtTheOpening()
    {
        TestProgram program;
        // The new table has no rows, so the refusal can come only from its columns.
        program.execute(QStringLiteral("DROP TABLE vitacard; CREATE TABLE vitacard (Name TEXT, age TEXT);"));
        Database db;
        try {
            db.OpenDatabase(program.databasePath(), TestProgram::Password);
            QFAIL("the file was opened");
        } catch (const DatabaseError& error) {
            QCOMPARE(error.kind(), DatabaseError::Kind::Damaged);
        }
    }

    void createRefusesAnExistingFile()
    {
        TestProgram program;
        program.addProfile(QStringLiteral("kept"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 Connection::create(program.databasePath(), TestProgram::Password));
        // The row is still there after the refusal, so the existing file was neither replaced nor
        // emptied.
        QCOMPARE(program.rows("vitacard").size(), std::size_t(1));
    }

    // The hook must run once per CloseDatabase call: for a Database that was never opened, and for
    // one whose profile records were closed beforehand. That makes the two counted at the end.
    void closeEndsTheProcessWhateverWasOpen()
    {
        TestProgram program;
        int ends = 0;
        {
            Database never;
            never.setEndProcessHook([&] { ++ends; });
            never.CloseDatabase();
        }
        Database db;
        db.setEndProcessHook([&] { ++ends; });
        db.OpenDatabase(program.databasePath(), TestProgram::Password);
        db.ProfileRecords().Close(); // already closed before the end
        db.CloseDatabase();
        QCOMPARE(ends, 2);
        QVERIFY(!db.isOpen());
        QVERIFY(!db.DbConnection().has_value());
    }

    void readsThePasswordSetting_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("password");
        QTest::newRow("shipped") << QByteArray("[database]\npassword=DawnletRoz\n") << "DawnletRoz";
        QTest::newRow("windows line ends, spaces")
            << QByteArray("[database]\r\n password = DawnletRoz \r\n") << "DawnletRoz";
        // The password in [other] comes first and must be passed over. The value runs to the end
        // of its line, with the comma and the quote kept as ordinary characters.
        QTest::newRow("comma and quote")
            << QByteArray("[other]\npassword=no\n[database]\npassword=a,b\"c\n") << "a,b\"c";
        // A null password marks a row where the reading must throw. The test asks isNull() for
        // this, which an empty but non-null string would not satisfy.
        QTest::newRow("no key") << QByteArray("[database]\n") << QString();
        QTest::newRow("other section only") << QByteArray("[other]\npassword=x\n") << QString();
    }
    void readsThePasswordSetting()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, password);
        TestProgram program(false);
        writeFile(program.filePath(SettingsFileName), content);
        if (password.isNull()) {
            QVERIFY_THROWS_EXCEPTION(DatabaseError, ReadDatabasePassword(program.folder()));
        } else {
            QCOMPARE(ReadDatabasePassword(program.folder()), password);
        }
    }

    // A kill cannot show a write that was lost from the system's cache, so the settings that make every
    // commit durable are read back from the connection the program itself opens.
    void openedConnectionWritesThroughTheWriteAheadLogDurably_data()
    {
        QTest::addColumn<bool>("firstRun");
        QTest::newRow("existing database") << false;
        QTest::newRow("first run creates it") << true;
    }
    void openedConnectionWritesThroughTheWriteAheadLogDurably()
    {
        QFETCH(bool, firstRun);
        // On a first run there is a settings file but no database, and OpenProgramDatabase has to
        // create it.
        TestProgram program(!firstRun);
        Database db;
        db.OpenProgramDatabase(program.folder());
        QVERIFY(db.DbConnection().has_value());
        sqlite3* handle = db.DbConnection()->handle();
        // Gives the first column of the first row as text, or an empty array if the statement
        // fails, which then matches no expected value. The text is copied before sqlite3_finalize
        // because SQLite's pointer dies with the statement.
        const auto pragma = [handle](const char* sql) {
            sqlite3_stmt* stmt = nullptr;
            QByteArray value;
            if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
            return value;
        };
        // The synchronous setting belongs to a connection and is not stored in the file, so it has
        // to be asked on the program's own handle. In WAL mode FULL syncs the log at each commit,
        // which NORMAL does not.
        QCOMPARE(pragma("PRAGMA synchronous"), QByteArray("2")); // FULL
        QCOMPARE(pragma("PRAGMA journal_mode"), QByteArray("wal"));
    }

    void missingSettingsFileIsAnError()
    {
        TestProgram program(false);
        // TestProgram writes a settings file even when it makes no database, so it is removed
        // here.
        QFile::remove(program.filePath(SettingsFileName));
        try {
            ReadDatabasePassword(program.folder());
            QFAIL("no error");
        } catch (const DatabaseError& error) {
            QVERIFY(error.message().contains(SettingsFileName));
        }
    }

    // A rekey killed after its deciding step, finished by the program's start: the settings before the
    // change, kept until the new key has opened the database, are gone once it has.
    void startFinishesAnInterruptedKeyChangeWithoutLeftovers()
    {
        TestProgram program;
        const QString newKey = QStringLiteral("a new key of this folder");
        {
            Database db;
            program.openDatabase(db);
            // The connection is the card read's alone until that ends.
            db.waitForProfileRecords();
            // This encrypts the database with the new key while the settings file still holds the
            // old password, which is the state a killed key change leaves behind. The key length
            // counts UTF-8 bytes, not characters.
            QCOMPARE(sqlite3_rekey(db.DbConnection()->handle(), newKey.toUtf8().constData(),
                                   int(newKey.toUtf8().size())),
                     SQLITE_OK);
        }
        QFile settingsFile(program.filePath(SettingsFileName));
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray settings = settingsFile.readAll();
        // The new settings wait beside the current ones, and the .old copy holds the settings from
        // before the change. The start has to put the waiting file in place, open with its key and
        // then remove both extra files.
        writeFile(program.filePath(QStringLiteral("vitacard.ini.rekey")),
                  SettingsWithPassword(settings, newKey));
        writeFile(program.filePath(QStringLiteral("vitacard.ini.old")), settings);
        Database db;
        db.OpenProgramDatabase(program.folder());
        QCOMPARE(ReadDatabasePassword(program.folder()), newKey);
        QVERIFY(!QFile::exists(program.filePath(QStringLiteral("vitacard.ini.old"))));
        QVERIFY(!QFile::exists(program.filePath(QStringLiteral("vitacard.ini.rekey"))));
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
