// What vitacard-cli writes, read by address books and sync tools that no one here wrote (ez-vcard, belcard,
// KContacts, Evolution's libebook-contacts, khard, the Radicale CardDAV server through vdirsyncer), and their
// files read back: the table of awkward cards below, each field checked. scripts/setup installs them all; a
// test skips only where a tool is not installed at all.
#include "cli_test_helpers.h"
#include "support/test_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// The one account of these tests: initTestCase() adds it to the shared folder and the import tests
// add it to their fresh ones, so signIn() and password() fit each folder.
const QString User = QStringLiteral("ann");
const QString UserPassword = QStringLiteral("pw1");

// name, age, address, phone, email, sex, who
std::vector<Row> awkwardCards()
{
    // Decodes the literals as UTF-8, so the Chinese, Arabic, Hebrew and emoji rows arrive as real
    // characters.
    const auto v = [](const char* text) { return Value(QString::fromUtf8(text)); };
    // An empty text is a value; Null is none. The rows "All Empty" and "All Null" differ in
    // nothing else but their names, so a path that merges the two states shows up there.
    const Value empty = Value(QString());
    // 120 two-byte letters, an emoji of four bytes between two spaces and 200 x's: 446 bytes of
    // UTF-8 in one field. vCard folds lines at 75 octets, so the value must be folded several
    // times, with multi-byte characters near the folds.
    const QString longText =
        QString(120, QChar(0x00E9)) + QStringLiteral(" \U0001F600 ") + QString(200, u'x');
    // Commas, semicolons, backslashes and line breaks are what vCard escapes, hence a row for
    // each. In the row "back\\slash \\n" the card holds a backslash followed by the letter n, not
    // a line break: unescaping it twice would change it. The last two rows have no name, one Null
    // and one empty.
    return {
        {v("Zoë Ångström-Øster"), v("41"), v("Straße 1\nMünchen"), v("+49 89 123"), v("zoe@example.de"),
         v("Female"), v("ann")},
        {v("Ann 😀👍🏽"), v("7"), v("🏠 1 Road"), v("555 😀"), v("ann@example.org"), v("Male"), v("ann")},
        {v("李小龙"), v("32"), v("上海市黄浦区"), v("+86 21 1234"), v("li@example.cn"), v("Male"), v("ann")},
        {v("محمد علي"), v("50"), v("شارع ١"), v("+20 2 123"), v("m@example.eg"), v("Male"), v("ann")},
        {v("שלום כהן"), v("28"), v("רחוב 1"), v("+972 3 123"), v("s@example.il"), v("Female"), v("ann")},
        {v("Doe, John"), v("1,5"), v("1 Road, Town"), v("555,0101"), v("d,oe@example.org"), empty, v("ann")},
        {v("a;b;c"), v("2;3"), v("Flat 2; 1 Road"), v("555;ext=2"), v("semi;colon@example.org"), empty,
         v("a;b")},
        {v("back\\slash \\n \\,"), v("\\"), v("C:\\Users"), v("\\555"), v("b\\s@example.org"), empty,
         v("ann")},
        {v("say \"hi\" 'there'"), v("\"9\""), v("\"The\" House"), v("\"555\""), v("\"q\"@example.org"), empty,
         v("ann")},
        {v("two\nlines"), v("1"), v("line one\r\nline two"), v("555\n1"), v("n@example.org"), empty,
         v("ann")},
        {Value(longText), Value(longText), Value(longText), Value(longText), Value(longText), empty,
         Value(longText)},
        {v("All Empty"), empty, empty, empty, empty, empty, empty},
        {v("All Null"), Null, Null, Null, Null, Null, Null},
        {Null, Null, Null, v("555 no name"), Null, Null, v("ann")},
        {empty, empty, empty, v("555 empty name"), empty, empty, v("ann")},
    };
}

// Names the account but not the password, which the command then reads from its stdin: a caller
// has to pass password() as the input of the same run.
QStringList signIn()
{
    return {QStringLiteral("--user"), User, QStringLiteral("--password-from-stdin")};
}

QByteArray password()
{
    return UserPassword.toUtf8() + '\n';
}

// The folder of the Python driver. With the variable unset this is empty and the script's path
// becomes relative to the current folder.
QString fixtures()
{
    return qEnvironmentVariable("VITACARD_CLI_FIXTURES");
}

// Runs the driver on the export: it reads it with `reader` and compares with the expected cards.
QByteArray runDriver(const QStringList& arguments, int timeout = 120000)
{
    QProcess python;
    // The driver's stderr joins its stdout, so a Python traceback is part of the text returned and
    // reaches the test's log.
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QDir(fixtures()).filePath(QStringLiteral("other_readers.py"))} + arguments);
    if (!python.waitForFinished(timeout))
        return "the driver did not finish";
    const QByteArray out = python.readAll();
    // The exit status comes first because the exit code means nothing after a crash. The result
    // travels in the text: callers look for the leading "FAILED" and print the rest as the reason.
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return "FAILED\n" + out;
    return out;
}

// Looks along PATH; findExecutable() gives an empty string when no such program is there.
bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// A reader that is not installed skips its test, but not on CI, where scripts/setup installs them all.
#define NEED(installedCondition, what)                                                                       \
    do {                                                                                                     \
        if (!(installedCondition)) {                                                                         \
            const QString message =                                                                          \
                QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(what);                 \
            if (qEnvironmentVariableIsSet("CI"))                                                             \
                QFAIL(qPrintable(message));                                                                  \
            QSKIP(qPrintable(message));                                                                      \
        }                                                                                                    \
    } while (false)

} // namespace

// initTestCase() runs once, before the tests, and leaves in one folder the database, the expected
// values and both exports. The tests then hand those paths to the Python driver. Tests that import
// do so into a TestProgram of their own, so the shared cards stay as they were exported.
class TestCliReaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readersReadTheExport_data();
    void readersReadTheExport();
    void vdirSyncedToRadicaleAndReadBackByKhard();
    void otherProgramsWriteWhatImportReads_data();
    void otherProgramsWriteWhatImportReads();

private:
    // Lives as long as the test object, because the exports, the synced "dav" folder and the
    // "written" folder all lie inside it and are used by several rows and tests.
    TestProgram m_program;
    // Path of a JSON array with one inner array for each card, the fields in the order of
    // awkwardCards().
    QString m_expected;
    // Path of the export with all cards in one file.
    QString m_vcard;
    // Path of the export as a folder with one .vcf file for each card.
    QString m_vdir;
};

// Fills the database and writes the expected JSON in the same loop, so both hold the same values
// in the same order, then makes the two exports through the command line. If a check here fails,
// Qt Test runs none of the tests.
void TestCliReaders::initTestCase()
{
    m_program.addAccount(User, UserPassword);
    const std::vector<Row> rows = awkwardCards();
    QJsonArray expected;
    for (const Row& row : rows) {
        m_program.insertRow(QStringLiteral("vitacard"), row);
        QJsonArray card;
        // Keeps Null apart from empty: "All Null" becomes its name and six JSON nulls, "All Empty"
        // its name and six empty strings.
        for (const Value& value : row)
            card.append(value ? QJsonValue(*value) : QJsonValue());
        expected.append(card);
    }
    m_expected = m_program.filePath(QStringLiteral("expected.json"));
    WriteAll(m_expected, QJsonDocument(expected).toJson());
    m_vcard = m_program.filePath(QStringLiteral("cards.vcf"));
    m_vdir = m_program.filePath(QStringLiteral("vdir"));
    CliResult result =
        RunCli(m_program.folder(), QStringList{"export", "--format", "vcard", "--output", m_vcard} + signIn(),
               password());
    QVERIFY2(result.code == 0, result.err);
    result =
        RunCli(m_program.folder(), QStringList{"export", "--format", "vdir", m_vdir} + signIn(), password());
    QVERIFY2(result.code == 0, result.err);
    // Each of the 15 rows must have a file of its own. Two cards given the same file name, as the
    // two without a name might be, would make the count fall short.
    QCOMPARE(QDir(m_vdir).entryList({QStringLiteral("*.vcf")}, QDir::Files).size(), qsizetype(rows.size()));
}

void TestCliReaders::readersReadTheExport_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("needs"); // the program that must be installed
    QTest::newRow("ez-vcard") << "ez-vcard"
                              << "javac"; // and /usr/share/java/ez-vcard.jar
    // No program on PATH stands for this reader, so `needs` is empty; the test asks
    // VITACARD_BELCARD_READER instead. The libebook row is likewise checked by a file, its
    // typelib.
    QTest::newRow("belcard") << "belcard" << QString();
    QTest::newRow("KContacts") << "kcontacts"
                               << "g++"; // and libkf5contacts-dev
    QTest::newRow("libebook-contacts") << "libebook" << QString();
    QTest::newRow("khard") << "khard"
                           << "khard";
}

void TestCliReaders::readersReadTheExport()
{
    QFETCH(QString, reader);
    QFETCH(QString, needs);
    // NEED returns from the test function when it skips or fails, so nothing after it runs without
    // its tool. Being a do-while, it can stand as the body of an if without braces.
    if (!needs.isEmpty())
        NEED(installed(needs), needs);
    if (reader == QLatin1String("libebook"))
        NEED(QFileInfo::exists(
                 QStringLiteral("/usr/lib/x86_64-linux-gnu/girepository-1.0/EBookContacts-1.2.typelib")),
             QStringLiteral("gir1.2-ebookcontacts-1.2"));
    if (reader == QLatin1String("kcontacts"))
        NEED(QFileInfo::exists(QStringLiteral("/usr/include/KF5/KContacts/KContacts/Addressee")),
             QStringLiteral("libkf5contacts-dev"));
    // The driver takes these by position: the reader, the expected cards, the single file, the
    // folder. Only belcard has a fifth, the path of its reader program.
    QStringList arguments{reader, m_expected, m_vcard, m_vdir};
    if (reader == QLatin1String("belcard")) {
        const QString program = qEnvironmentVariable("VITACARD_BELCARD_READER");
        NEED(!program.isEmpty(), QStringLiteral("libbelcard-dev"));
        arguments << program;
    }
    const QByteArray out = runDriver(arguments);
    // Printed on success too, so the log keeps what each reader reported.
    qInfo().noquote() << out;
    QVERIFY2(!out.startsWith("FAILED"), out);
}

// The longest trip: the driver takes the vdir through the server and back, and what came back is
// then imported into an empty folder and compared with the original table.
void TestCliReaders::vdirSyncedToRadicaleAndReadBackByKhard()
{
    for (const QString& program :
         {QStringLiteral("radicale"), QStringLiteral("vdirsyncer"), QStringLiteral("khard")})
        NEED(installed(program), program);
    // Allowed 240 seconds, twice the default of runDriver(). The last path is a folder under which
    // the driver leaves its results, among them "back", imported below.
    const QByteArray out = runDriver(
        {QStringLiteral("radicale"), m_expected, m_vcard, m_vdir, m_program.filePath(QStringLiteral("dav"))},
        240000);
    qInfo().noquote() << out;
    QVERIFY2(!out.startsWith("FAILED"), out);

    // And the cards as the server gave them back come into another folder as they were, Null and all.
    TestProgram to;
    to.addAccount(User, UserPassword);
    const QString back = m_program.filePath(QStringLiteral("dav/back"));
    const CliResult result =
        RunCli(to.folder(), QStringList{"import", "--format", "vdir", back} + signIn(), password());
    QVERIFY2(result.code == 0, result.err);
    // An exit code of 0 is not enough here: the report must not speak of cards left out either.
    QVERIFY2(!result.out.contains("Left out"), result.out);
    // Files from a folder need not come in the table's order, so both sides are sorted by content.
    // It takes the cards by value and leaves the caller's list alone. A Null sorts before any
    // text, the empty one included, and is not equal to it.
    const auto sorted = [](std::vector<std::array<FieldText, CardField::IdentityCount>> cards) {
        std::sort(cards.begin(), cards.end());
        return cards;
    };
    std::vector<std::array<FieldText, CardField::IdentityCount>> stored, expected;
    // Only the first IdentityCount fields are compared; whatever else a stored Card holds does not
    // count.
    for (const Card& card : StoredCards(to.folder()))
        std::copy_n(card.fields.begin(), CardField::IdentityCount, stored.emplace_back().begin());
    for (const Row& row : awkwardCards()) {
        // This reference is good only until the next emplace_back(), which may move the whole
        // list.
        auto& card = expected.emplace_back();
        for (int f = 0; f < CardField::IdentityCount; ++f)
            card[f] = row[f] ? FieldText(row[f]->toStdString()) : FieldText();
    }
    QVERIFY(sorted(stored) == sorted(expected));
}

void TestCliReaders::otherProgramsWriteWhatImportReads_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("format");
    // A file for the vcard writers, a folder of files for khard.
    QTest::addColumn<QString>("written"); // in the writers' folder
    QTest::newRow("ez-vcard") << "ez-vcard"
                              << "vcard"
                              << "ez-vcard.vcf";
    QTest::newRow("KContacts") << "kcontacts"
                               << "vcard"
                               << "kcontacts.vcf";
    QTest::newRow("khard") << "khard"
                           << "vdir"
                           << "khard";
}

void TestCliReaders::otherProgramsWriteWhatImportReads()
{
    QFETCH(QString, writer);
    QFETCH(QString, format);
    QFETCH(QString, written);
    // All three tools are needed whichever row runs, since a single driver run writes for all the
    // writers.
    NEED(installed(QStringLiteral("javac")), QStringLiteral("javac"));
    NEED(installed(QStringLiteral("khard")), QStringLiteral("khard"));
    NEED(QFileInfo::exists(QStringLiteral("/usr/include/KF5/KContacts/KContacts/Addressee")),
         QStringLiteral("libkf5contacts-dev"));
    const QString out = m_program.filePath(QStringLiteral("written"));
    // The first row to get here runs the driver; later rows find the folder and use what it wrote.
    if (!QFileInfo::exists(out)) {
        const QByteArray log = runDriver({QStringLiteral("writers"), m_expected, m_vcard, m_vdir, out});
        qInfo().noquote() << log;
        QVERIFY2(!log.startsWith("FAILED"), log);
    }
    // A new folder for each row, so that only this writer's cards are in it.
    TestProgram to;
    to.addAccount(User, UserPassword);
    const CliResult result = RunCli(
        to.folder(), QStringList{"import", "--format", format, out + '/' + written} + signIn(), password());
    QVERIFY2(result.code == 0, result.err);
    qInfo().noquote() << result.out;

    using Fields = std::array<FieldText, CardField::IdentityCount>;
    std::vector<Fields> stored, expected;
    for (const Card& card : StoredCards(to.folder()))
        std::copy_n(card.fields.begin(), CardField::IdentityCount, stored.emplace_back().begin());
    // Each writer has its own list of expected cards, written by the driver next to the writer's
    // cards.
    for (const QJsonValue& card :
         QJsonDocument::fromJson(ReadAll(out + QStringLiteral("/expected-%1.json").arg(writer))).array()) {
        Fields& fields = expected.emplace_back();
        // toString() turns a JSON null into an empty string, so an expected field always has a
        // text here. A stored Null therefore counts as a difference even where the expected text
        // is empty.
        for (int f = 0; f < CardField::IdentityCount; ++f)
            fields[f] = card.toArray().at(f).toString().toStdString();
    }
    if (format == "vdir") { // a folder's cards come in the order of their file names
        std::sort(stored.begin(), stored.end());
        std::sort(expected.begin(), expected.end());
    }
    // Has to hold before the loop, which uses the same index in both lists.
    QCOMPARE(stored.size(), expected.size());
    // Differences are only counted and logged in the loop; the check comes after it, so one run
    // shows the wrong fields of all the cards.
    int right = 0;
    for (std::size_t c = 0; c < stored.size(); ++c) {
        bool same = true;
        for (int f = 0; f < CardField::IdentityCount; ++f) {
            if (stored[c][f] != expected[c][f]) {
                // The last two texts go into a single arg() call, so a "%4" inside a card's own
                // text is not taken for a placeholder.
                qWarning().noquote() << QStringLiteral("card %1, %2: %3 instead of %4")
                                            .arg(c)
                                            .arg(CardField::Columns[f])
                                            .arg(stored[c][f] ? QString::fromStdString(*stored[c][f])
                                                              : QStringLiteral("Null"),
                                                 QString::fromStdString(expected[c][f].value_or("")));
                same = false;
            }
        }
        right += same;
    }
    // Shaped as a row of a table, to be picked out of the log.
    qInfo().noquote()
        << QStringLiteral("| %1 | %2 of %3 cards imported right |").arg(writer).arg(right).arg(stored.size());
    QCOMPARE(right, int(stored.size()));
}

QTEST_GUILESS_MAIN(TestCliReaders)
#include "test_cli_readers.moc"
