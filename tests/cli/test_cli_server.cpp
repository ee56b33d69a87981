// vitacard-cli copy as the user runs it: a program folder's file into a database on the throwaway server.
#include "cli_test_helpers.h"
#include "support/test_program.h"
#include "support/test_server.h"

#include "data/database.h"
#include "data/folder_lock.h"
#include "data/password_hash.h"
#include "data/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <QTest>
#include <QThread>
#include <libpq-fe.h>

namespace {

// Runs the command-line program against temporary program folders and throwaway PostgreSQL
// databases, and judges it by its exit code, its two output streams and what is stored afterwards.
// One group of tests starts from a folder with a local file and copies it to an empty or specially
// arranged server database. Another starts from ServerFolder, whose settings already name a
// server, and runs the other commands there. Tests of a refusal or a failure take the state before
// the run and compare it afterwards, so a partial write shows up. Expected contents are read
// before the command runs, and the arranged state has to stay alive until it ends.
const QStringList CardColumns = {"Name", "age", "address", "phone", "email", "sex", "Who"};
// Both lists keep the field order of a Row (Pass is field 1, for instance), because serverBytes
// builds its rows in this order and they are compared field by field with rows read from the file.
const QStringList AccountColumns = {"User", "Pass", "Question", "Answer"};

// Gives ten cards: eight that repeat one awkward value in all seven fields, then a mixed card
// twice. Repeating the value puts every column through the same test of Null, empty text, byte
// order marks, line ends, spaces and quotes.
std::vector<Row> awkwardCards()
{
    // The first two entries differ: the null QString becomes a database Null in the loop below,
    // while the empty literal stays a present but empty text. A copy that merged the two would
    // fail the byte comparison.
    const QStringList values = {
        QString(),
        QStringLiteral(""),
        QStringLiteral("\uFEFFbyte order mark first"),
        QStringLiteral("in the \uFEFF middle"),
        QStringLiteral("emoji \U0001F600\U0001F44D\U0001F3FD and \u00E9\u4E2D"),
        QStringLiteral("line one\r\nline two\r\n"),
        QStringLiteral(" spaced "),
        QStringLiteral("quote ' and \" and \\"),
    };
    std::vector<Row> rows;
    for (const QString& value : values)
        rows.push_back(Row(7, value.isNull() ? Null : Value(value)));
    // Value(QString()) is a present value holding no characters, unlike the Null beside it. The
    // loop above cannot make this case, since it turns a null QString into Null.
    rows.push_back({Value(QStringLiteral("Ann")), Null, Value(QString()), Value(QStringLiteral("\r\n")), Null,
                    Value(QStringLiteral("Female")), Value(QStringLiteral("ann"))});
    rows.push_back(rows.back()); // two identical cards stay two
    return rows;
}

// The program folder's file with the awkward cards and three accounts (a Null password among them).
void fillFolder(const TestProgram& program)
{
    for (const Row& row : awkwardCards())
        program.insertRow(QStringLiteral("vitacard"), row);
    program.addAccount(QStringLiteral("ann"), QStringLiteral("pw1"));
    program.addAccount(QStringLiteral("\uFEFFbo \U0001F600"), QStringLiteral("pw2"));
    // This account has to go in last: failureRollsBackTheWholeCopy makes the server refuse "nil"
    // and relies on all the cards and the other two accounts having been sent by then.
    program.insertRow(QStringLiteral("Login"), {QStringLiteral("nil"), Null, QString(), Null});
}

using ByteRow = std::vector<std::optional<QByteArray>>;

// Keeps Null apart from empty text: Null becomes nullopt, while an empty or null QString inside a
// Value becomes an empty byte array. The result has the same shape as a row from serverBytes, so
// the two compare with ==.
ByteRow bytesOf(const Row& row)
{
    ByteRow bytes;
    for (const Value& value : row)
        bytes.push_back(value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt);
    return bytes;
}

std::vector<ByteRow> bytesOf(const std::vector<Row>& rows)
{
    std::vector<ByteRow> all;
    for (const Row& row : rows)
        all.push_back(bytesOf(row));
    return all;
}

// The server's rows in row-id order, every field as the bytes the server holds (no text conversion).
std::vector<ByteRow> serverBytes(const TestServerDatabase& db, const QString& table,
                                 const QStringList& columns)
{
    QStringList parts;
    // convert_to returns the text as bytea, so neither the client encoding nor QString can alter a
    // byte on the way, such as dropping a byte order mark. The quotes matter because PostgreSQL
    // folds unquoted names to lower case, and "Who" would not be found.
    for (const QString& column : columns)
        parts << QStringLiteral("convert_to(\"%1\", 'UTF8')").arg(column);
    RawServerConnection conn(db.setting());
    // Ordering by rowid makes the comparison cover the order of the records as well as their
    // contents.
    const RawServerConnection::Result result =
        conn.exec(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(parts.join(u','), table));
    std::vector<ByteRow> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        ByteRow row;
        for (int c = 0; c < PQnfields(result.get()); ++c) {
            // Has to be asked before the value is read: PQgetvalue gives an empty string for a
            // Null, which would then pass for empty text.
            if (PQgetisnull(result.get(), r, c)) {
                row.push_back(std::nullopt);
                continue;
            }
            // bytea in text form: \x and hexadecimal digits.
            const QByteArray hex(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c));
            // Drops the two characters \x and decodes the rest: "Ann" arrives as \x416e6e and
            // becomes the three bytes 41 6e 6e. Empty text arrives as \x alone and becomes an
            // empty array, still distinct from nullopt.
            row.push_back(QByteArray::fromHex(hex.mid(2)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Counts the tables of the current schema whatever their names, so a refused command that left any
// new table behind is noticed, even an empty one.
qint64 serverTableCount(const TestServerDatabase& db)
{
    RawServerConnection conn(db.setting());
    const auto result =
        conn.exec(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = "
                                 "current_schema()"));
    return QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
}

QStringList copyTo(const QString& connection)
{
    return {QStringLiteral("copy"), QStringLiteral("--to-server"), connection};
}

// A program folder whose vitacard.ini names a database on the test server (its password= kept, as a user
// who followed copy's advice has it), with cards and accounts there and other cards in the old file.
struct ServerFolder
{
    TestProgram program;
    TestServerDatabase server;

    ServerFolder()
    {
        // The file gets a different card and a different password for "ann" than the server, so a
        // command that read the file by mistake would give a visibly wrong result.
        program.insertRow(QStringLiteral("vitacard"), Row(7, Value(QStringLiteral("only in the file"))));
        program.addAccount(QStringLiteral("ann"), QStringLiteral("file password"));
        {
            // Opening the database is what creates the tables that the inserts below need. The
            // inner scope ends this Database before rows are added past it.
            Database db;
            db.setEndProcessHook({});
            db.OpenServerDatabase(server.setting());
        }
        // Null address and email around an empty phone let the CSV export show the difference: the
        // card comes out as 41,,"",,Female.
        server.insertRow(QStringLiteral("vitacard"),
                         {QStringLiteral("Server Card"), QStringLiteral("41"), Null, QString(), Null,
                          QStringLiteral("Female"), QStringLiteral("ann")});
        server.insertRow(QStringLiteral("vitacard"), Row(7, Value(QStringLiteral("second server card"))));
        // The order counts: "ann" is stored before "Ann", and the sign-in tests expect the first
        // of the two to decide the password. These inserts bypass addAccount, so the password is
        // hashed here.
        for (const auto& [user, password] : {std::pair{"ann", "pw1"}, std::pair{"Ann", "pw2"}})
            server.insertRow(QStringLiteral("Login"),
                             {QString::fromUtf8(user), PasswordHash::hash(QString::fromUtf8(password)),
                              QString(), QString()});
        server.insertRow(QStringLiteral("Login"), {QStringLiteral("nil"), Null, QString(), Null});
        // Written last, after the file has been filled; from here on the command-line program
        // finds the server through these settings.
        WriteAll(program.filePath(SettingsFileName),
                 "[database]\npassword=" + TestProgram::Password.toUtf8() +
                     "\nengine=postgresql\nconnection=" + server.setting().toUtf8() + "\n");
    }
    QString folder() const { return program.folder(); }
};

// Names the user and has the password read from standard input, so callers must also pass the
// password and a line end as RunCli's input.
QStringList signIn(const QString& user)
{
    return {QStringLiteral("--user"), user, QStringLiteral("--password-from-stdin")};
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase first. A slot ending in
// _data fills the table for the slot of the same name, which then runs once for each row with its
// own folder and databases.
class TestCliServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copiesEveryRecordExactlyOnce();
    void refusesAndCopiesNothing_data();
    void refusesAndCopiesNothing();
    void failureRollsBackTheWholeCopy();
    void checkExportAndImportWorkOnTheServer();
    void signsInAsTheWindowDoes_data();
    void signsInAsTheWindowDoes();
    void importOnTheServerIsOneTransaction_data();
    void importOnTheServerIsOneTransaction();
    void importKilledOnTheServerAddsNoneOrAll();
    void fileCommandsRefuseOnTheServer_data();
    void fileCommandsRefuseOnTheServer();
    void unknownEngineIsRefused_data();
    void unknownEngineIsRefused();
};

void TestCliServer::initTestCase()
{
    // A failed check in initTestCase makes Qt Test skip the other tests, so a server that is not
    // there gives one clear message instead of a failure in each.
    QVERIFY2(TestServer::isRunning(), "the throwaway server is not running");
}

void TestCliServer::copiesEveryRecordExactlyOnce()
{
    TestProgram program;
    fillFolder(program);
    const QByteArray settings = ReadAll(program.filePath(SettingsFileName));
    // Read from the file before the copy, so these rows are the source's own contents and not
    // something the copy could have influenced.
    const std::vector<Row> cards = program.rows(QStringLiteral("vitacard"));
    const std::vector<Row> accounts = program.rows(QStringLiteral("Login"));
    TestServerDatabase server;

    CliResult result = RunCli(program.folder(), copyTo(server.setting()));
    QVERIFY2(result.code == 0, result.err);
    QVERIFY2(result.out.contains(QByteArray("Copied ") + QByteArray::number(cards.size()) +
                                 " cards and 3 accounts"),
             result.out);
    // The copy prints the settings lines that would switch the program to the server, but does not
    // write them: the settings file is compared unchanged below.
    QVERIFY2(result.out.contains("engine=postgresql") &&
                 result.out.contains(("connection=" + server.setting()).toUtf8()),
             result.out);
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(ReadAll(program.filePath(SettingsFileName)), settings);
    // Compares number, order and bytes of all records at once, so a lost, doubled or swapped card
    // fails here, as does a Null turned into empty text.
    QVERIFY(serverBytes(server, QStringLiteral("vitacard"), CardColumns) == bytesOf(cards));
    QVERIFY(serverBytes(server, QStringLiteral("Login"), AccountColumns) == bytesOf(accounts));

    // The program opens the copy as its own.
    {
        Database db;
        db.OpenServerDatabase(server.setting());
        QCOMPARE(db.ProfileRecords().RecordCount(), int(cards.size()));
        QCOMPARE(db.AccountRecords().RecordCount(), 3);
    }

    // A second copy finds records there and writes nothing.
    result = RunCli(program.folder(), copyTo(server.setting()));
    // Exit code 1 stands for a command that was understood but refused or failed; a wrong command
    // line gives 2, as the "no connection" row further down expects.
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("holds cards already") && result.err.contains("Nothing was copied") &&
                 result.err.contains("empty database"),
             result.err);
    QVERIFY(serverBytes(server, QStringLiteral("vitacard"), CardColumns) == bytesOf(cards));
    QVERIFY(serverBytes(server, QStringLiteral("Login"), AccountColumns) == bytesOf(accounts));
    // Field 1 is the stored password. The Null one has no text to look for, and testing it first
    // keeps the dereference from reaching an empty optional.
    for (const Row& account : accounts)
        QVERIFY(!account[1] || !result.err.contains(account[1]->toUtf8()));
}

void TestCliServer::refusesAndCopiesNothing_data()
{
    // SOCKET and DB in this column are placeholders that the test fills in with the setting and
    // the name of its own database. An empty connection means that copy is run without --to-server
    // at all.
    QTest::addColumn<QString>("connection");
    // Names the obstacle the test sets up before the run; empty means that the connection itself
    // is the reason for the refusal.
    QTest::addColumn<QString>("arrange");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("plain TCP to another computer")
        << "hostaddr=192.0.2.10 port=5432 dbname=DB user=vitacard sslmode=disable"
        << "" << 1 << "is not on this computer";
    QTest::newRow("TLS without the name checked")
        << "host=vitacard.test hostaddr=192.0.2.10 port=5432 dbname=DB user=vitacard sslmode=verify-ca"
        << "" << 1 << "sslmode=verify-full";
    // The word "secret" is looked for in the error output afterwards: the message has to name the
    // problem without repeating the password.
    QTest::newRow("a password in the setting") << "SOCKET password=secret"
                                               << "" << 1 << "holds a password";
    QTest::newRow("an account there already") << "SOCKET"
                                              << "account" << 1 << "holds accounts already";
    QTest::newRow("other tables there") << "SOCKET"
                                        << "table" << 1 << "is not a Vitacard database";
    QTest::newRow("Vitacard runs on the folder") << "SOCKET"
                                                 << "lock" << 1 << "Vitacard is running";
    QTest::newRow("a card the server cannot hold") << "SOCKET"
                                                   << "not utf-8" << 1 << "not UTF-8";
    QTest::newRow("no connection") << ""
                                   << "" << 2 << "--to-server <connection>";
}

void TestCliServer::refusesAndCopiesNothing()
{
    QFETCH(QString, connection);
    QFETCH(QString, arrange);
    QFETCH(int, code);
    QFETCH(QString, says);
    TestProgram program;
    fillFolder(program);
    const QByteArray settings = ReadAll(program.filePath(SettingsFileName));
    TestServerDatabase server;
    // The replacement heeds case, so in "dbname=DB" the key stays and the value alone changes.
    connection.replace(QStringLiteral("SOCKET"), server.setting())
        .replace(QStringLiteral("DB"), server.name());
    // Declared out here because the lock has to be held until RunCli returns; inside the branch it
    // would be released before the command started.
    std::unique_ptr<FolderLock> running;
    if (arrange == "account") {
        // Both tables get the full set of columns, so the database passes for a Vitacard one and
        // the single account is the reason left to refuse it. The card table stays empty for the
        // same reason.
        server.execute("CREATE TABLE \"vitacard\" (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                       "\"Name\" text, \"age\" text, \"address\" text, \"phone\" text, \"email\" text, "
                       "\"sex\" text, \"Who\" text)");
        server.execute("CREATE TABLE \"Login\" (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                       "\"User\" text, \"Pass\" text, \"Question\" text, \"Answer\" text)");
        server.insertRow(QStringLiteral("Login"), {QStringLiteral("first"), Null, Null, Null});
    } else if (arrange == "table") {
        // The name is right but the columns are not, so a check of table names alone would not
        // pass this row.
        server.execute("CREATE TABLE \"vitacard\" (id integer, name text)");
    } else if (arrange == "lock") {
        running = std::make_unique<FolderLock>(program.folder());
        QVERIFY(running->tryLock());
    } else if (arrange == "not utf-8") {
        // The bytes are "A", FF and "B"; FF occurs nowhere in valid UTF-8. SQLite's CAST does not
        // check the encoding, so the file can hold this text while a UTF-8 server cannot.
        program.execute("INSERT INTO vitacard (Name) VALUES (CAST(X'41FF42' AS TEXT))");
    }
    // Taken after the arrangement and before the run: 2 for "account", 1 for "table", 0 otherwise.
    // The same number afterwards shows that the refused copy left no table behind.
    const qint64 tables = serverTableCount(server);
    // Login exists in the "account" case alone, so reading it in the others would be an error.
    const std::vector<std::vector<Value>> accounts =
        arrange == "account" ? server.rows(QStringLiteral("Login")) : std::vector<std::vector<Value>>();

    const CliResult result = RunCli(
        program.folder(), connection.isEmpty() ? QStringList{QStringLiteral("copy")} : copyTo(connection));
    QCOMPARE(result.code, code);
    QVERIFY2(result.err.contains(says.toUtf8()), result.err);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(!result.err.contains("secret"));
    QCOMPARE(serverTableCount(server), tables);
    if (arrange == "account") {
        QVERIFY(server.rows(QStringLiteral("vitacard")).empty());
        QVERIFY(server.rows(QStringLiteral("Login")) == accounts);
    }
    QCOMPARE(ReadAll(program.filePath(SettingsFileName)), settings);
}

void TestCliServer::failureRollsBackTheWholeCopy()
{
    TestProgram program;
    fillFolder(program);
    TestServerDatabase server;
    // The tables as the program makes them, with a rule the last account breaks: the server refuses it
    // after every card and the first accounts went in.
    server.execute("CREATE TABLE \"vitacard\" (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                   "\"Name\" text, \"age\" text, \"address\" text, \"phone\" text, \"email\" text, "
                   "\"sex\" text, \"Who\" text)");
    // With the tables made beforehand, both can still be queried after the failure. The constraint
    // has a name of its own so that the test can recognise it in the error message.
    server.execute("CREATE TABLE \"Login\" (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                   "\"User\" text, \"Pass\" text, \"Question\" text, \"Answer\" text, "
                   "CONSTRAINT one_rule CHECK (\"User\" <> 'nil'))");

    const CliResult result = RunCli(program.folder(), copyTo(server.setting()));
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("cannot be copied") && result.err.contains("one_rule"), result.err);
    // PostgreSQL's detail for a broken check lists the failing row, so the program must pass on
    // the constraint's name without the record's contents.
    QVERIFY2(!result.err.contains("nil") && !result.err.contains("Rex"), result.err);
    QVERIFY(server.rows(QStringLiteral("vitacard")).empty());
    QVERIFY(server.rows(QStringLiteral("Login")).empty());
}

void TestCliServer::checkExportAndImportWorkOnTheServer()
{
    ServerFolder folder;
    // Commands that work on the server must not touch the old file, so its bytes are compared
    // again at the end.
    const QByteArray fileBefore = ReadAll(folder.program.databasePath());

    CliResult result = RunCli(folder.folder(), {QStringLiteral("check")});
    QVERIFY2(result.code == 0, result.err);
    QVERIFY2(result.out.contains("Cards:     2\n") && result.out.contains("Accounts:  3\n") &&
                 result.out.contains(folder.server.name().toUtf8()) && result.out.contains("PostgreSQL"),
             result.out);

    result = RunCli(folder.folder(),
                    QStringList{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv")} +
                        signIn(QStringLiteral("ann")),
                    "pw1\n");
    QVERIFY2(result.code == 0, result.err);
    // Both cards are expected although the second one's Who is not "ann": signing in does not
    // filter the export. Null is written as nothing and empty text as "", so the two stay distinct
    // in the CSV.
    QCOMPARE(result.out, QByteArray("name,age,address,phone,email,sex,who\r\n"
                                    "Server Card,41,,\"\",,Female,ann\r\n"
                                    "second server card,second server card,second server card,second server "
                                    "card,second server card,second server card,second server card\r\n"));

    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("new.csv"));
    // One new card, and one identical to a stored one (skipped).
    WriteAll(file, "name,age,address,phone,email,sex,who\r\nNew One,7,Street,1,a@b.example,Male,x\r\n"
                   "Server Card,41,,\"\",,Female,x\r\n");
    result = RunCli(
        folder.folder(),
        QStringList{QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("csv"), file} +
            signIn(QStringLiteral("ann")),
        "pw1\n");
    QVERIFY2(result.code == 0, result.err);
    // The "who" in the file does not count: both lines say x, yet the stored card, whose Who is
    // "ann", is recognised as identical, and the new card is saved under the signed-in user.
    QVERIFY2(result.out.contains("Added 1 card as ann's; skipped 1"), result.out);
    const std::vector<std::vector<Value>> rows = folder.server.rows(QStringLiteral("vitacard"));
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(rows.back(),
             (std::vector<Value>{QStringLiteral("New One"), QStringLiteral("7"), QStringLiteral("Street"),
                                 QStringLiteral("1"), QStringLiteral("a@b.example"), QStringLiteral("Male"),
                                 QStringLiteral("ann")}));
    // The old file beside the program is left alone.
    QCOMPARE(ReadAll(folder.program.databasePath()), fileBefore);
}

// The rows pin down a rule in two steps: the name must be stored exactly as typed, and then the
// password is checked against the first account whose name matches without regard to case.
void TestCliServer::signsInAsTheWindowDoes_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("says");
    QTest::newRow("the exact name") << "ann" << QByteArray("pw1") << QByteArray();
    // "Ann" is listed, but the first account of that name without regard to case is "ann".
    QTest::newRow("a later account of the same name in another case")
        << "Ann" << QByteArray("pw2") << QByteArray("password is not correct");
    // "Ann" passes the first step as a stored name, and the second step then finds "ann", whose
    // password is pw1.
    QTest::newRow("the first account's password under the other case")
        << "Ann" << QByteArray("pw1") << QByteArray();
    // "ANN" would match "ann" without regard to case, but it is not stored in that spelling, so
    // even the right password does not help.
    QTest::newRow("a name not stored exactly")
        << "ANN" << QByteArray("pw1") << QByteArray("no account named");
    QTest::newRow("a name with a space") << "ann " << QByteArray("pw1") << QByteArray("no account named");
    // The test sends a bare line end here; an empty password must not count as equal to a missing
    // one.
    QTest::newRow("a Null password never signs in") << "nil" << QByteArray("") << QByteArray("not correct");
    QTest::newRow("the file's password is not the server's")
        << "ann" << QByteArray("file password") << QByteArray("not correct");
}

void TestCliServer::signsInAsTheWindowDoes()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, says);
    ServerFolder folder;
    const CliResult result =
        RunCli(folder.folder(),
               QStringList{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("vcard")} +
                   signIn(user),
               password + "\n");
    // An empty "says" marks a row where signing in has to succeed; the server's card in the output
    // then proves which database was read.
    if (says.isEmpty()) {
        QVERIFY2(result.code == 0, result.err);
        QVERIFY(result.out.contains("FN:Server Card"));
    } else {
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains(says), result.err);
        QCOMPARE(result.out, QByteArray());
    }
}

void TestCliServer::importOnTheServerIsOneTransaction_data()
{
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<QByteArray>("says");
    // A rule the last card breaks, after the statements before it have gone in.
    QTest::newRow("a card the server refuses") << QByteArray("last,1,,,,,\r\n") << QByteArray("no_last");
    // The cards go to the server as they are read: a fault found on the way leaves the ones sent before.
    QTest::newRow("a file bad far on") << QByteArray("last,1\r\n")
                                       << QByteArray("line 2502: the record has 2 fields, the header 7. "
                                                     "Nothing was added.");
}

void TestCliServer::importOnTheServerIsOneTransaction()
{
    QFETCH(QByteArray, last);
    QFETCH(QByteArray, says);
    ServerFolder folder;
    // Adding a check also tests the rows already stored; neither of the two cards is named "last",
    // so it is accepted. It has to be in place before the import starts.
    folder.server.execute("ALTER TABLE \"vitacard\" ADD CONSTRAINT no_last CHECK (\"Name\" <> 'last')");
    const std::vector<std::vector<Value>> before = folder.server.rows(QStringLiteral("vitacard"));
    QByteArray csv = "name,age,address,phone,email,sex,who\r\n";
    for (int i = 0; i < 2500; ++i)
        csv += "card " + QByteArray::number(i) + ",1,,,,,\r\n";
    csv += last;
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("many.csv"));
    WriteAll(file, csv);

    const CliResult result = RunCli(
        folder.folder(),
        QStringList{QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("csv"), file} +
            signIn(QStringLiteral("ann")),
        "pw1\n");
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains(says), result.err);
    // The comparison covers the two original cards as well, so none of the 2500 valid ones may
    // remain and nothing already stored may have changed.
    QVERIFY(folder.server.rows(QStringLiteral("vitacard")) == before);
}

// The cards go to the server as they are read, inside the one transaction: an import killed at any
// moment leaves all of its cards there or none (the server rolls back the transaction of a connection
// that is gone).
void TestCliServer::importKilledOnTheServerAddsNoneOrAll()
{
    ServerFolder folder;
    QTemporaryDir dir;
    constexpr int Cards = 20000;
    // Each run gets a file under its own number, because import skips cards identical to stored
    // ones and the count would then not rise by the full 20000.
    const auto file = [&](int run) { return WriteRunCards(dir.path(), run, Cards); };
    // Returns the process while it is still running, which RunCli cannot offer, so that the caller
    // can wait for it or kill it. The caller owns it.
    const auto import = [&](const QString& path) {
        auto process = std::make_unique<QProcess>();
        process->start(CliProgram(),
                       QStringList{QStringLiteral("import"), QStringLiteral("--format"),
                                   QStringLiteral("csv"), path, QStringLiteral("--folder"), folder.folder()} +
                           signIn(QStringLiteral("ann")));
        process->waitForStarted();
        process->write("pw1\n");
        // Written now: the test sleeps without an event loop while the import runs.
        process->waitForBytesWritten();
        // Ends the program's standard input, so it sees the end of input after the password line.
        process->closeWriteChannel();
        return process;
    };
    const auto stored = [&] { return qint64(folder.server.rows(QStringLiteral("vitacard")).size()); };

    qint64 before = stored();
    QElapsedTimer timer;
    {
        // The file is written before the timer starts, so the measured time is that of the import
        // alone.
        const QString first = file(0);
        timer.start();
        const auto whole = import(first);
        QVERIFY(whole->waitForFinished(120000));
        QCOMPARE(whole->exitCode(), 0);
    }
    // The time of one undisturbed import is the scale on which the kills below are spread.
    const qint64 duration = timer.elapsed();
    QCOMPARE(stored(), before + Cards);
    before += Cards;

    constexpr int Kills = 8;
    int whole = 0;
    for (int i = 1; i <= Kills; ++i) {
        const auto run = import(file(i));
        QVERIFY(run->waitForStarted());
        // Waits in microseconds, from about 3/16 of the measured time up to one and a half times
        // it. With 800 ms, the first run is killed after 150 ms and the eighth after 1200 ms, so
        // the kills fall early, late and probably after the commit.
        QThread::usleep(duration * 1000 * i / Kills * 3 / 2);
        run->kill();
        // Waits until the process is really gone, so the count below is not taken while it could
        // still commit.
        run->waitForFinished();
        // Rows of a transaction not committed are seen by no other connection, whether or not the server
        // has noticed yet that this one is gone.
        const qint64 now = stored();
        QVERIFY2(now == before || now == before + Cards,
                 qPrintable(QStringLiteral("killed after %1 ms: %2 cards, before %3")
                                .arg(duration * i / Kills * 3 / 2)
                                .arg(now)
                                .arg(before)));
        // Adds 1 when this run had committed. The new count then becomes the base for the next
        // run, as committed cards stay.
        whole += now != before;
        before = now;
    }
    // Reported but not checked, since how many runs commit before the kill depends on the
    // machine's speed.
    qInfo("%d of %d killed imports had committed (one whole import: %lld ms)", whole, Kills, duration);
}

void TestCliServer::fileCommandsRefuseOnTheServer_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A word the error message has to contain, naming what to use on the server in place of the
    // refused command.
    QTest::addColumn<QByteArray>("instead");
    QTest::newRow("backup") << QStringList{"backup", "BACKUP"} << QByteArray("pg_dump");
    QTest::newRow("rekey") << QStringList{"rekey"} << QByteArray("roles");
    QTest::newRow("copy") << QStringList{"copy", "--to-server", "SERVER"} << QByteArray("pg_dump");
}

void TestCliServer::fileCommandsRefuseOnTheServer()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, instead);
    ServerFolder folder;
    TestServerDatabase other;
    QTemporaryDir dir;
    const QString backup = QDir(dir.path()).filePath(QStringLiteral("copy.db"));
    // The replacement heeds case, so the command "backup" and the option "--to-server" stay as
    // they are and the placeholders alone change.
    arguments.replaceInStrings(QStringLiteral("BACKUP"), backup);
    arguments.replaceInStrings(QStringLiteral("SERVER"), other.setting());
    const QByteArray settings = ReadAll(folder.program.filePath(SettingsFileName));
    const QByteArray database = ReadAll(folder.program.databasePath());

    const CliResult result = RunCli(folder.folder(), arguments);
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("engine=postgresql") && result.err.contains(instead) &&
                 result.err.contains("nothing was done"),
             result.err);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(!QFile::exists(backup));
    // The target of the refused copy is a second, empty database; it must not have received even
    // the tables.
    QCOMPARE(serverTableCount(other), 0);
    QCOMPARE(ReadAll(folder.program.filePath(SettingsFileName)), settings);
    QCOMPARE(ReadAll(folder.program.databasePath()), database);
}

// Lists the commands that open the folder's data, each with complete arguments, so that the
// unknown engine is the one thing left to refuse.
void TestCliServer::unknownEngineIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("check") << QStringList{"check"};
    QTest::newRow("export") << QStringList{"export", "--format", "csv",
                                           "--user", "ann",      "--password-from-stdin"};
    QTest::newRow("import") << QStringList{
        "import", "--format", "csv", "FILE", "--user", "ann", "--password-from-stdin"};
    QTest::newRow("backup") << QStringList{"backup", "BACKUP"};
    QTest::newRow("rekey") << QStringList{"rekey"};
    QTest::newRow("copy") << QStringList{"copy", "--to-server", "SERVER"};
}

void TestCliServer::unknownEngineIsRefused()
{
    QFETCH(QStringList, arguments);
    TestProgram program;
    program.addAccount(QStringLiteral("ann"), QStringLiteral("pw1"));
    TestServerDatabase other;
    QTemporaryDir dir;
    const QString backup = QDir(dir.path()).filePath(QStringLiteral("copy.db"));
    const QString file = QDir(dir.path()).filePath(QStringLiteral("in.csv"));
    // A valid file with one new card: had the import fallen back to the local file, the database
    // comparison at the end would show it.
    WriteAll(file, "name,age,address,phone,email,sex,who\r\nNew,1,,,,,\r\n");
    arguments.replaceInStrings(QStringLiteral("BACKUP"), backup);
    arguments.replaceInStrings(QStringLiteral("FILE"), file);
    arguments.replaceInStrings(QStringLiteral("SERVER"), other.setting());
    // The window program refuses this setting at its start; the key is still there for the file.
    const QByteArray settings = "[database]\npassword=" + TestProgram::Password.toUtf8() + "\nengine=mysql\n";
    WriteAll(program.filePath(SettingsFileName), settings);
    // Read after the account was added, so a later difference can come from the command alone.
    const QByteArray database = ReadAll(program.databasePath());

    // The password is the right one for the local file, so a failed sign-in cannot hide a command
    // that ignored the engine. It is passed to each command, whether it asks for one or not.
    const CliResult result = RunCli(program.folder(), arguments, "pw1\n");
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("\"mysql\", which Vitacard does not know"), result.err);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(!QFile::exists(backup));
    QCOMPARE(serverTableCount(other), 0);
    QCOMPARE(ReadAll(program.filePath(SettingsFileName)), settings);
    QCOMPARE(ReadAll(program.databasePath()), database);
}

// Makes a main() with a QCoreApplication, so no display is needed. The .moc include below has to
// stay, since the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliServer)
#include "test_cli_server.moc"
