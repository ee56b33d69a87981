// The vCard and CSV writers and readers on their own: the forms of the files, byte for byte.
#include "cli/csv_format.h"
#include "cli/format_error.h"
#include "cli/vcard_format.h"

#include <QBuffer>
#include <QTest>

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

} // namespace

class TestCardFormats : public QObject
{
    Q_OBJECT

private slots:
    void vcardWritesTheCardAsRfc6350Says();
    void vcardFoldsAt75OctetsBetweenCharacters();
    void vcardEscapesWhereverTheSpecialStands_data();
    void vcardEscapesWhereverTheSpecialStands();
    void vcardReaderUnderstandsOtherWriters_data();
    void vcardReaderUnderstandsOtherWriters();
    void csvQuotesWhereNeededAndKeepsNullApart();
    void readersFindTheBadLineFarIntoALargeFile_data();
    void readersFindTheBadLineFarIntoALargeFile();
};

void TestCardFormats::vcardWritesTheCardAsRfc6350Says()
{
    std::string out;
    VCard::appendCard(
        viewOf(cardOf({"Doe, J.", "41", "1 Road;\nTown\\", "555", std::nullopt, "Female", "ann"})), out);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("BEGIN:VCARD\r\n"
                                                        "VERSION:4.0\r\n"
                                                        "FN:Doe\\, J.\r\n"
                                                        "N:Doe\\, J.;;;;\r\n"
                                                        "TEL:555\r\n"
                                                        "ADR:;;1 Road\\;\\nTown\\\\;;;;\r\n"
                                                        "GENDER:F\r\n"
                                                        "X-VITACARD-AGE:41\r\n"
                                                        "X-VITACARD-WHO:ann\r\n"
                                                        "END:VCARD\r\n"));
    out.clear();
    VCard::appendCard(viewOf(cardOf({"a\r\nb", std::nullopt, std::nullopt, std::nullopt, "", "other"})), out);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray("BEGIN:VCARD\r\n"
                                                        "VERSION:4.0\r\n"
                                                        "FN;X-VITACARD-EXACT=YQ0KYg==:a\\nb\r\n"
                                                        "N;X-VITACARD-EXACT=YQ0KYg==:a\\nb;;;;\r\n"
                                                        "EMAIL:\r\n"
                                                        "GENDER:;other\r\n"
                                                        "END:VCARD\r\n"));
}

void TestCardFormats::vcardFoldsAt75OctetsBetweenCharacters()
{
    std::string name;
    for (int i = 0; i < 60; ++i)
        name += "\xE2\x82\xAC"; // three octets each
    std::string out;
    VCard::appendCard(viewOf(cardOf({name})), out);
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
    QTest::newRow("only specials") << QByteArray(",;\\\n") << QByteArray("FN:\\,\\;\\\\\\n\r\n");
    QTest::newRow("last of eight") << QByteArray("abcdefg,") << QByteArray("FN:abcdefg\\,\r\n");
    QTest::newRow("last of fifteen, after a character of two octets") << QByteArray("abcd\xC3\xA9"
                                                                                    "fghijklm;")
                                                                      << QByteArray("FN:abcd\xC3\xA9"
                                                                                    "fghijklm\\;\r\n");
    QTest::newRow("first of sixteen")
        << QByteArray(";bcdefghijklmnop") << QByteArray("FN:\\;bcdefghijklmnop\r\n");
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
    VCard::appendCard(viewOf(cardOf({value.toStdString()})), out);
    const QByteArray text = QByteArray::fromStdString(out);
    QVERIFY2(text.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\n" + line + "N:"), text);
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
    QTest::newRow("GENDER with identity")
        << begin + "GENDER:O;non\\, binary\r\n" + end << int(CardField::Sex) << QByteArray("non, binary");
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

QTEST_GUILESS_MAIN(TestCardFormats)
#include "test_card_formats.moc"
