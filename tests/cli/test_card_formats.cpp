// The vCard and CSV writers and readers on their own: the forms of the files, byte for byte.
#include "cli/card_formats.h"
#include "cli/card_store.h"
#include "data/engine.h"
#include "formats/csv_format.h"
#include "formats/format_error.h"
#include "formats/vcard_format.h"

#include <QBuffer>
#include <QTest>
#include <QUuid>

#include <malloc.h>

namespace {

Card cardOf(std::initializer_list<FieldText> fields)
{
    Card card;
    int i = 0;
    for (const FieldText& f : fields)
        card.fields[i++] = f;
    return card;
}

std::vector<Card> readVCard(const QByteArray& text)
{
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return VCard::read(buffer);
}

// A table of `count` distinct cards, made as they are read: no memory of its own grows with them.
class GeneratedCards : public Engine
{
public:
    explicit GeneratedCards(int count) : m_count(count) {}

    void readRows(const TableShape&, PackedRows&, std::vector<PackedRows::Ref>&) override {}
    std::int64_t insertRow(const TableShape&, std::span<const StoredValue>) override { return 0; }
    bool updateRow(const TableShape&, std::int64_t, std::span<const StoredValue>,
                   std::span<const StoredValue>) override
    {
        return false;
    }
    bool deleteRow(const TableShape&, std::int64_t, std::span<const StoredValue>) override { return false; }
    bool rowExists(const TableShape&, std::int64_t) override { return false; }
    std::int64_t countRows(const TableShape&) override { return m_count; }
    std::int64_t insertRows(const TableShape&, const RowSource&,
                            const std::function<void(std::int64_t)>&) override
    {
        return 0;
    }
    void visitRows(const TableShape&, const RowVisitor& visit) override
    {
        std::array<std::string, CardField::Count> texts;
        std::vector<StoredValue> values(CardField::Count);
        for (int i = 0; i < m_count; ++i) {
            const std::string n = std::to_string(i);
            texts = {"Person number " + n,
                     "41",
                     n + " Long Street Name, Some Town",
                     "555-0100-" + n,
                     "person." + n + "@example.org",
                     "Female",
                     "ann"};
            for (int f = 0; f < CardField::Count; ++f)
                values[std::size_t(f)] = std::string_view(texts[std::size_t(f)]);
            visit(values);
        }
    }

private:
    int m_count;
};

// Writes nothing anywhere, and notes the heap in use at each write (the export writes a megabyte at a time).
class HeapAtEachWrite : public QIODevice
{
public:
    HeapAtEachWrite() { open(QIODevice::WriteOnly); }
    std::vector<std::size_t> inUse;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        inUse.push_back(mallinfo2().uordblks);
        return size;
    }
};

} // namespace

class TestCardFormats : public QObject
{
    Q_OBJECT

private slots:
    void vcardWritesTheCardAsRfc6350Says();
    void vcardUidNamesTheCard();
    void vcardOwnCardsKeepNullApart();
    void vcardFoldsAt75OctetsBetweenCharacters();
    void vcardEscapesWhereverTheSpecialStands_data();
    void vcardEscapesWhereverTheSpecialStands();
    void vcardReaderUnderstandsOtherWriters_data();
    void vcardReaderUnderstandsOtherWriters();
    void csvQuotesWhereNeededAndKeepsNullApart();
    void vcardReaderRefusesDamage_data();
    void vcardReaderRefusesDamage();
    void readersFindTheBadLineFarIntoALargeFile_data();
    void readersFindTheBadLineFarIntoALargeFile();
    void vcardExportKeepsLittleForEachCard();
    void keySetHoldsEveryKeyExactly();
};

void TestCardFormats::vcardWritesTheCardAsRfc6350Says()
{
    std::string out;
    VCard::appendCard(
        viewOf(cardOf({"Doe, J.", "41", "1 Road;\nTown\\", "555;ext=2", std::nullopt, "Female", "ann"})),
        "urn:uuid:1", out);
    // ";" escaped in the compound values (N, ADR) only; the Null e-mail named, not written empty.
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("BEGIN:VCARD\r\n"
                                                        "VERSION:4.0\r\n"
                                                        "PRODID:-//Vitacard//vitacard-cli//EN\r\n"
                                                        "UID:urn:uuid:1\r\n"
                                                        "FN:Doe\\, J.\r\n"
                                                        "N:Doe\\, J.;;;;\r\n"
                                                        "TEL:555;ext=2\r\n"
                                                        "ADR:;;1 Road\\;\\nTown\\\\;;;;\r\n"
                                                        "GENDER:F\r\n"
                                                        "X-VITACARD-AGE:41\r\n"
                                                        "X-VITACARD-WHO:ann\r\n"
                                                        "X-VITACARD-NULL:email\r\n"
                                                        "END:VCARD\r\n"));
    out.clear();
    VCard::appendCard(viewOf(cardOf({"a\r\nb", std::nullopt, std::nullopt, std::nullopt, "", "other"})),
                      "urn:uuid:2", out);
    // No empty property (the empty e-mail is left out); FN always, N only with a name.
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("BEGIN:VCARD\r\n"
                                                        "VERSION:4.0\r\n"
                                                        "PRODID:-//Vitacard//vitacard-cli//EN\r\n"
                                                        "UID:urn:uuid:2\r\n"
                                                        "FN;X-VITACARD-EXACT=YQ0KYg==:a\\nb\r\n"
                                                        "N;X-VITACARD-EXACT=YQ0KYg==:a\\nb;;;;\r\n"
                                                        "GENDER:;other\r\n"
                                                        "X-VITACARD-NULL:age address phone who\r\n"
                                                        "END:VCARD\r\n"));
    out.clear();
    VCard::appendCard(viewOf(cardOf({std::nullopt, "", "", "", "", "", ""})), "urn:uuid:3", out);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("BEGIN:VCARD\r\n"
                                                        "VERSION:4.0\r\n"
                                                        "PRODID:-//Vitacard//vitacard-cli//EN\r\n"
                                                        "UID:urn:uuid:3\r\n"
                                                        "FN:\r\n"
                                                        "X-VITACARD-NULL:name\r\n"
                                                        "END:VCARD\r\n"));
}

// The UID is a version 5 UUID of the six fields: the same card has the same one in every export (and after
// an import of the file, which stores the same fields), whoever added it; any other card another one.
void TestCardFormats::vcardUidNamesTheCard()
{
    const Card card = cardOf({"Ann", "41", std::nullopt, "555", "", "Female", "ann"});
    const std::string uid = VCard::CardUid(viewOf(card));
    QVERIFY2(QUuid::fromString(QString::fromStdString(uid).mid(9)).version() == QUuid::Sha1, uid.c_str());
    // RFC 4122's SHA-1 name-based UUID of the six fields as IdentityKey lays them out, in this program's
    // namespace (computed apart, with Python's hashlib): fixed, so that a later version of the program
    // gives the same card the same UID.
    QCOMPARE(QByteArray::fromStdString(uid), QByteArray("urn:uuid:debf596b-408d-5f7c-83a8-4c900484d570"));
    Card otherAccount = card;
    otherAccount.fields[CardField::Who] = "bo";
    QCOMPARE(VCard::CardUid(viewOf(otherAccount)), uid);
    Card emptyForNull = card;
    emptyForNull.fields[CardField::Address] = "";
    QVERIFY(VCard::CardUid(viewOf(emptyForNull)) != uid);
    QVERIFY(VCard::CardUid(viewOf(card), 1) != uid); // the second of two identical cards
}

// Null and the empty text in every field come back from a file of ours as they were.
void TestCardFormats::vcardOwnCardsKeepNullApart()
{
    std::vector<Card> cards;
    for (int f = 0; f < CardField::IdentityCount; ++f) {
        Card allNull;
        Card allEmpty;
        for (int i = 0; i < CardField::Count; ++i) {
            allNull.fields[i] = i == f ? FieldText("x") : std::nullopt;
            allEmpty.fields[i] = i == f ? std::nullopt : FieldText("");
        }
        cards.push_back(allNull);
        cards.push_back(allEmpty);
    }
    std::string out;
    for (const Card& card : cards)
        VCard::appendCard(viewOf(card), VCard::CardUid(viewOf(card)), out);
    for (const QByteArray& line : QByteArray::fromStdString(out).split('\n'))
        QVERIFY2(!line.endsWith(":\r") || line == "FN:\r", line); // no empty property but FN
    const std::vector<Card> read = readVCard(QByteArray::fromStdString(out));
    QCOMPARE(read.size(), cards.size());
    for (std::size_t c = 0; c < cards.size(); ++c)
        for (int f = 0; f < CardField::IdentityCount; ++f)
            QVERIFY2(read[c].fields[f] == cards[c].fields[f],
                     qPrintable(QStringLiteral("card %1, field %2").arg(c).arg(f)));
}

void TestCardFormats::vcardFoldsAt75OctetsBetweenCharacters()
{
    std::string name;
    for (int i = 0; i < 60; ++i)
        name += "\xE2\x82\xAC"; // three octets each
    std::string out;
    VCard::appendCard(viewOf(cardOf({name})), "urn:uuid:1", out);
    const QList<QByteArray> lines = QByteArray::fromStdString(out).split('\n');
    for (const QByteArray& line : lines) {
        QVERIFY2(line.size() <= 76, line);
        QVERIFY(QByteArrayView(line).isValidUtf8()); // no character cut in two
    }
    QCOMPARE(*readVCard(QByteArray::fromStdString(out)).at(0).fields[CardField::Name], name);
}

// The writer looks at a value many bytes at a time: a special byte is escaped wherever it stands in
// those groups, and an escape cut by the fold comes back whole.
void TestCardFormats::vcardEscapesWhereverTheSpecialStands_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray() << QByteArray("FN:\r\n");
    QTest::newRow("only specials") << QByteArray(",;\\\n") << QByteArray("FN:\\,;\\\\\\n\r\n");
    QTest::newRow("last of eight") << QByteArray("abcdefg,") << QByteArray("FN:abcdefg\\,\r\n");
    QTest::newRow("last of fifteen, after a character of two octets") << QByteArray("abcd\xC3\xA9"
                                                                                    "fghijklm;")
                                                                      << QByteArray("FN:abcd\xC3\xA9"
                                                                                    "fghijklm;\r\n");
    QTest::newRow("first of sixteen")
        << QByteArray(";bcdefghijklmnop") << QByteArray("FN:;bcdefghijklmnop\r\n");
    QTest::newRow("seventeenth") << QByteArray("abcdefghijklmnop\\")
                                 << QByteArray("FN:abcdefghijklmnop\\\\\r\n");
    QTest::newRow("escape cut by the fold") << QByteArray(71, 'a') + ","
                                            << "FN:" + QByteArray(71, 'a') + "\\\r\n ,\r\n";
}

void TestCardFormats::vcardEscapesWhereverTheSpecialStands()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, line);
    std::string out;
    VCard::appendCard(viewOf(cardOf({value.toStdString()})), "urn:uuid:1", out);
    const QByteArray text = QByteArray::fromStdString(out);
    QVERIFY2(text.contains("\r\nUID:urn:uuid:1\r\n" + line), text);
    QCOMPARE(QByteArray::fromStdString(*readVCard(text).at(0).fields[CardField::Name]), value);
}

void TestCardFormats::vcardReaderUnderstandsOtherWriters_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("value");
    const QByteArray begin = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:X\r\n";
    const QByteArray end = "END:VCARD\r\n";
    QTest::newRow("PREF=n, lowest wins") << begin + "TEL;PREF=3:1\r\nTEL;PREF=2:2\r\nTEL:3\r\n" + end
                                         << int(CardField::Phone) << QByteArray("2");
    QTest::newRow("TYPE=pref over an earlier plain one")
        << begin + "EMAIL:a\r\nEMAIL;TYPE=home,pref:b\r\n" + end << int(CardField::Email) << QByteArray("b");
    QTest::newRow("none preferred: the first")
        << begin + "EMAIL:a\r\nEMAIL:b\r\n" + end << int(CardField::Email) << QByteArray("a");
    QTest::newRow("folded with a tab") << begin + "EMAIL:a@exa\r\n\tmple.org\r\n" + end
                                       << int(CardField::Email) << QByteArray("a@example.org");
    QTest::newRow("quoted-printable soft break")
        << begin + "ADR;ENCODING=QUOTED-PRINTABLE:;;a=\r\nb=3Dc;;;;\r\n" + end << int(CardField::Address)
        << QByteArray("ab=c");
    QTest::newRow("latin-1 charset") << begin + "TEL;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:=E9\r\n" +
                                            end
                                     << int(CardField::Phone) << QByteArray("\xC3\xA9");
    QTest::newRow("base64 value") << begin + "EMAIL;ENCODING=b:YUBiLmM=\r\n" + end << int(CardField::Email)
                                  << QByteArray("a@b.c");
    QTest::newRow("tel: URI") << begin + "TEL;VALUE=uri:tel:+1-555\r\n" + end << int(CardField::Phone)
                              << QByteArray("+1-555");
    QTest::newRow("GENDER M") << begin + "GENDER:M\r\n" + end << int(CardField::Sex) << QByteArray("Male");
    // The sex values of a card here are Male, Female and the empty text.
    QTest::newRow("GENDER other, with identity")
        << begin + "GENDER:O;intersex\r\n" + end << int(CardField::Sex) << QByteArray("");
    QTest::newRow("GENDER only an identity: male")
        << begin + "GENDER:;male\r\n" + end << int(CardField::Sex) << QByteArray("Male");
    QTest::newRow("GENDER f") << begin + "GENDER:f\r\n" + end << int(CardField::Sex) << QByteArray("Female");
    QTest::newRow("GENDER U") << begin + "GENDER:U\r\n" + end << int(CardField::Sex) << QByteArray("");
    // What the add window would store for a field the other program does not have.
    QTest::newRow("no phone: the empty text") << begin + end << int(CardField::Phone) << QByteArray("");
    QTest::newRow("no sex: the empty text") << begin + end << int(CardField::Sex) << QByteArray("");
    QTest::newRow("fold inside a character (KContacts)")
        << begin + "NOTE:x\r\nEMAIL:caf\xC3\r\n \xA9@example.org\r\n" + end << int(CardField::Email)
        << QByteArray("caf\xC3\xA9@example.org");
    QTest::newRow("quoted TYPE list with pref")
        << begin + "TEL;TYPE=home:1\r\nTEL;TYPE=\"cell,pref\":2\r\n" + end << int(CardField::Phone)
        << QByteArray("2");
    QTest::newRow("PREF=1 over an earlier plain one")
        << begin + "EMAIL:a\r\nEMAIL;PREF=1:b\r\n" + end << int(CardField::Email) << QByteArray("b");
    QTest::newRow("a company: ORG only")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nORG:Acme\\, Inc.;Sales\r\nEND:VCARD\r\n")
        << int(CardField::Name) << QByteArray("Acme, Inc. Sales");
    QTest::newRow("a company: FN empty, ORG")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\r\nORG:Acme\r\nEND:VCARD\r\n")
        << int(CardField::Name) << QByteArray("Acme");
    QTest::newRow("FN empty, N") << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\r\nN:Doe;Jo;;;\r\nORG:A\r\n"
                                               "END:VCARD\r\n")
                                 << int(CardField::Name) << QByteArray("Jo Doe");
    QTest::newRow("LABEL when no ADR (3.0)") << begin + "LABEL;TYPE=home:1 Road\\nTown\r\n" + end
                                             << int(CardField::Address) << QByteArray("1 Road\nTown");
    QTest::newRow("ADR with only its LABEL parameter (4.0)")
        << begin + "ADR;LABEL=\"1 Road^nTown\":;;;;;;\r\n" + end << int(CardField::Address)
        << QByteArray("1 Road\nTown");
    QTest::newRow("KContacts' CR LF as \\r\\n; a lone \\r as it stands")
        << begin + "ADR:;;a\\r\\nb \\r c;;;;\r\n" + end << int(CardField::Address)
        << QByteArray("a\r\nb \\r c");
    QTest::newRow("raw 8-bit windows-1252 (2.1)")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=windows-1252:Jos\xe9 \x80\r\nEND:VCARD\r\n")
        << int(CardField::Name) << QByteArray("Jos\xC3\xA9 \xE2\x82\xAC");
    QTest::newRow("name from N when no FN")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Public;John;Q.;Mr.;Esq.\r\nEND:VCARD\r\n")
        << int(CardField::Name) << QByteArray("Mr. John Q. Public Esq.");
    QTest::newRow("byte-order mark before the file")
        << "\xEF\xBB\xBF" + begin + end << int(CardField::Name) << QByteArray("X");
}

void TestCardFormats::vcardReaderUnderstandsOtherWriters()
{
    QFETCH(QByteArray, text);
    QFETCH(int, field);
    QFETCH(QByteArray, value);
    const std::vector<Card> cards = readVCard(text);
    QCOMPARE(cards.size(), std::size_t(1));
    QVERIFY(cards[0].fields[field].has_value());
    QCOMPARE(QByteArray::fromStdString(*cards[0].fields[field]), value);
}

void TestCardFormats::csvQuotesWhereNeededAndKeepsNullApart()
{
    std::string out(Csv::Header);
    Csv::appendCard(viewOf(cardOf({"plain", "", std::nullopt, "a,b", "say \"x\"", "l1\r\nl2", " sp "})), out);
    QCOMPARE(QByteArray::fromStdString(out),
             QByteArray("name,age,address,phone,email,sex,who\r\n"
                        "plain,\"\",,\"a,b\",\"say \"\"x\"\"\",\"l1\r\nl2\", sp \r\n"));
    // Columns in another order, "who" left out, LF line ends.
    QByteArray text = "sex,email,phone,address,age,name\n,\"\",x,\"m\r\nl\",7,Bo\n";
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    const std::vector<Card> cards = Csv::read(buffer);
    QCOMPARE(cards.size(), std::size_t(1));
    const Card expected = cardOf({"Bo", "7", "m\r\nl", "x", "", std::nullopt});
    for (int i = 0; i < CardField::Count; ++i)
        QCOMPARE(cards[0].fields[i], expected.fields[i]);
}

void TestCardFormats::vcardReaderRefusesDamage_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("says");
    const QByteArray begin = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    QTest::newRow("damaged base64 value") << begin + "FN;ENCODING=b:Zm9v!!==\r\nEND:VCARD\r\n"
                                          << 3 << "the value is not valid base64";
    QTest::newRow("damaged exact value") << begin + "FN;X-VITACARD-EXACT=@@@:x\r\nEND:VCARD\r\n"
                                         << 3 << "the X-VITACARD-EXACT parameter is not UTF-8 text in base64";
    QTest::newRow("not UTF-8, no CHARSET, across a fold") << begin + "FN:a\r\n b\xe9\r\nEND:VCARD\r\n"
                                                          << 3 << "the line is not UTF-8 text";
    // The file's text quoted with its control characters shown, not acting on the terminal.
    QTest::newRow("escape sequence and carriage return quoted")
        << begin + "\x1b]0;owned\x07\rno colon\r\nEND:VCARD\r\n"
        << 3 << "this is not a vCard line (NAME:value): \"\\x1B]0;owned\\x07\\x0Dno colon\"";
    // Held whole, a line of a million parameters would cost many times its size in memory.
    QTest::newRow("too many parameters")
        << begin + "FN" + QByteArray(";a").repeated(300) + ":x\r\nEND:VCARD\r\n"
        << 3 << "the property has more than 256 parameters";
    QTest::newRow("too many TYPE values")
        << begin + "TEL;TYPE=a" + QByteArray(",a").repeated(300) + ":x\r\nEND:VCARD\r\n"
        << 3 << "the property has more than 256 parameters";
    QTest::newRow("direction override quoted") << begin + "VERSION:\xE2\x80\xAE"
                                                          "0.4\r\nEND:VCARD\r\n"
                                               << 3 << "vCard version \\u{202E}0.4 is not known";
}

void TestCardFormats::vcardReaderRefusesDamage()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, says);
    try {
        readVCard(text);
        QFAIL("the file was read");
    } catch (const FormatError& error) {
        QCOMPARE(error.line(), qint64(line));
        QVERIFY2(error.reason().startsWith(says), qPrintable(error.reason()));
        for (const QChar c : error.reason())
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f && c.unicode() != 0x202e,
                     qPrintable(error.reason()));
    }
}

void TestCardFormats::readersFindTheBadLineFarIntoALargeFile_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("says");
    QTest::newRow("not UTF-8") << QByteArray("FN:B\xe9\r\n") << "the line is not UTF-8 text";
    QTest::newRow("NUL byte") << QByteArray("FN:B\0o\r\n", 8) << "the line holds binary data (a NUL byte)";
}

// The reading goes in chunks of a megabyte: a fault some megabytes in, amid good lines before and after
// it, is found on its own line.
void TestCardFormats::readersFindTheBadLineFarIntoALargeFile()
{
    QFETCH(QByteArray, bad);
    QFETCH(QString, says);
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann \xc3\xa9\r\nEND:VCARD\r\n";
    constexpr int Before = 100000; // four lines each, about 4 MB
    QByteArray text = card.repeated(Before) + "BEGIN:VCARD\r\n" + bad + "END:VCARD\r\n" + card.repeated(1000);
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    try {
        VCard::read(buffer);
        QFAIL("the file was read");
    } catch (const FormatError& error) {
        QCOMPARE(error.line(), qint64(Before) * 4 + 2);
        QVERIFY2(error.reason().startsWith(says), qPrintable(error.reason()));
    }
}

// The export tells identical cards apart (each its own UID) without keeping much of every card it has
// written: the heap grows by far less than a card's fields each (a map of each card's identity key grew by
// about 200 bytes a card).
void TestCardFormats::vcardExportKeepsLittleForEachCard()
{
    constexpr int Count = 200000;
    if (mallinfo2().uordblks == 0)
        QSKIP("the allocator does not tell the heap in use (a sanitizer's)");
    GeneratedCards engine(Count);
    HeapAtEachWrite out;
    QCOMPARE(ExportCards(engine, CardFormat::VCard, out), qint64(Count));
    QVERIFY(out.inUse.size() > 10);
    const std::size_t growth = out.inUse.back() - std::min(out.inUse.back(), out.inUse.front());
    QVERIFY2(growth < std::size_t(Count) * 64,
             qPrintable(QStringLiteral("the heap grew by %1 bytes a card").arg(double(growth) / Count)));
}

// The stored cards' keys that an import checks against: every key found, none that was not stored, the
// empty key and one larger than a block of the set included, across the table's growth.
void TestCardFormats::keySetHoldsEveryKeyExactly()
{
    CardStore::KeySet keys;
    QVERIFY(!keys.contains("a"));
    const std::string huge(5 << 20, 'k');
    keys.insert("");
    keys.insert(huge);
    constexpr int Count = 300000;
    for (int i = 0; i < Count; ++i)
        keys.insert("key " + std::to_string(i));
    keys.insert("key 17"); // once only
    QCOMPARE(keys.size(), std::size_t(Count) + 2);
    for (int i = 0; i < Count; ++i) {
        const std::string key = "key " + std::to_string(i);
        if (!keys.contains(key))
            QFAIL(qPrintable(QStringLiteral("%1 not found").arg(QString::fromStdString(key))));
        // The same bytes but for one more at the end, or one fewer: another key.
        if (keys.contains(key + 'x') || keys.contains(key.substr(0, key.size() - 1) + 'x'))
            QFAIL(qPrintable(QStringLiteral("a key near %1 found").arg(QString::fromStdString(key))));
    }
    QVERIFY(keys.contains(""));
    QVERIFY(keys.contains(huge));
    QVERIFY(!keys.contains(huge.substr(1)));
    QVERIFY(!keys.contains(std::string_view("key 1\0", 6)));
}

QTEST_GUILESS_MAIN(TestCardFormats)
#include "test_card_formats.moc"
