// The file name of a saved page: one safe component, ordinary names unchanged.
#include "profiles/page_file_name.h"

#include <QTest>

// Checks PageFileName against two tables of inputs and exact results, one for the replacement of
// characters and reserved names, one for the length limit. The results include no extension; the
// length test appends ".htm" itself before measuring. The function is called with plain strings
// and no other state, so the rows are independent of each other and their order does not matter.
class TestPageFileName : public QObject
{
    Q_OBJECT

private slots:
    void mapping_data();
    void mapping();
    void longNamesStayWithinTheLimit_data();
    void longNamesStayWithinTheLimit();
};

void TestPageFileName::mapping_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("plain") << "Ann Lee"
                           << "Ann Lee";
    QTest::newRow("dots and spaces inside") << "J. R. Smith"
                                            << "J. R. Smith";
    QTest::newRow("apostrophe, digits") << "O'Brien 2"
                                        << "O'Brien 2";
    // Letters beyond ASCII are kept as they are; only particular characters are replaced.
    QTest::newRow("other scripts") << QString::fromUtf8("Zoë Åström Ωμέγα 山田太郎 Дмитрий")
                                   << QString::fromUtf8("Zoë Åström Ωμέγα 山田太郎 Дмитрий");
    // This character is a surrogate pair in UTF-16. A valid pair has to survive, unlike the lone
    // half tested below.
    QTest::newRow("outside the BMP") << QString::fromUtf8("Ann 😀") << QString::fromUtf8("Ann 😀");
    QTest::newRow("leading dot kept") << ".Ann"
                                      << ".Ann";
    QTest::newRow("slash") << "a/b"
                           << "a_b";
    QTest::newRow("backslash") << "a\\b"
                               << "a_b";
    // Only the separators are replaced. The dots may stay, because without a separator
    // ".._.._etc_passwd" is a single component.
    QTest::newRow("parent path") << "../../etc/passwd"
                                 << ".._.._etc_passwd";
    QTest::newRow("windows parent path") << "..\\..\\x"
                                         << ".._.._x";
    QTest::newRow("absolute") << "/tmp/x"
                              << "_tmp_x";
    QTest::newRow("drive") << "C:x"
                           << "C_x";
    // Replacement is one for one: nine refused characters give nine underscores.
    QTest::newRow("all refused") << "<>:\"/\\|?*"
                                 << "_________";
    // The zero character is appended as a QChar because a string literal would end at it. It must
    // not cut the name short: the "d" after it is still expected.
    QTest::newRow("control characters") << QString("a\tb\nc") + QChar(0) + "d" + QChar(0x7F) << "a_b_c_d_";
    // Half a surrogate pair has no valid UTF-8 form, so it is replaced like a refused character.
    QTest::newRow("lone surrogate") << QString("a") + QChar(0xD800) + "b"
                                    << "a_b";
    // An empty name still yields one character, so the file is not named by its extension alone.
    QTest::newRow("empty") << ""
                           << "_";
    // Dots and spaces at the end are replaced one by one, back to the last other character, so a
    // name made up of them turns entirely into underscores.
    QTest::newRow("dot") << "."
                         << "_";
    QTest::newRow("dot dot") << ".."
                             << "__";
    QTest::newRow("spaces") << "   "
                            << "___";
    QTest::newRow("trailing dot") << "Jr."
                                  << "Jr_";
    QTest::newRow("trailing dot and space") << "Ann. "
                                            << "Ann__";
    // Windows reserves device names in any case and also with an extension. The underscore goes
    // straight after the device name, giving "aux_.txt" and not "aux.txt_".
    QTest::newRow("device") << "CON"
                            << "CON_";
    QTest::newRow("device, lower case") << "nul"
                                        << "nul_";
    QTest::newRow("device with extension") << "aux.txt"
                                           << "aux_.txt";
    // The space before the extension does not hide the device name, and it is kept after the
    // inserted underscore.
    QTest::newRow("device with space before extension") << "prn .txt"
                                                        << "prn_ .txt";
    QTest::newRow("com port") << "COM1"
                              << "COM1_";
    QTest::newRow("lpt port") << "lpt9"
                              << "lpt9_";
    QTest::newRow("superscript port") << QString::fromUtf8("COM²") << QString::fromUtf8("COM²_");
    QTest::newRow("console input") << "CONIN$"
                                   << "CONIN$_";
    QTest::newRow("device name inside a name") << "CONNOR"
                                               << "CONNOR";
    // Only the part before the first dot is compared with the device names.
    QTest::newRow("device name after a dot") << "x.con"
                                             << "x.con";
    // A port name has a single digit, so COM10 is an ordinary name.
    QTest::newRow("not a port") << "COM10"
                                << "COM10";
    // The view page's name, which a search replaces, is never a saved page's.
    QTest::newRow("view page") << "VitacardFile"
                               << "VitacardFile_";
    QTest::newRow("view page, lower case") << "vitacardfile"
                                           << "vitacardfile_";
    QTest::newRow("view page, upper case") << "VITACARDFILE"
                                           << "VITACARDFILE_";
    // The trailing dot has already become an underscore, which sets the name apart; no second one
    // is added.
    QTest::newRow("view page with a trailing dot") << "VitacardFile."
                                                   << "VitacardFile_";
    QTest::newRow("view page name inside a name") << "VitacardFiles"
                                                  << "VitacardFiles";
    // The whole name is compared here, not the part before the dot. With ".htm" appended the file
    // becomes "VitacardFile.htm.htm", which does not clash.
    QTest::newRow("view page name with its extension") << "VitacardFile.htm"
                                                       << "VitacardFile.htm";
}

void TestPageFileName::mapping()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    QCOMPARE(PageFileName(name), fileName);
}

void TestPageFileName::longNamesStayWithinTheLimit_data()
{
    QTest::addColumn<QString>("name");
    // The complete expected name, compared for equality. In the last row it is not literally a
    // prefix of the input.
    QTest::addColumn<QString>("prefix");

    // The expected 250 bytes leave room for the four of ".htm", 254 in total.
    QTest::newRow("ascii, 253 characters") << QString(253, u'a') << QString(250, u'a');
    // Three bytes each in UTF-8: 83 whole characters fit.
    QTest::newRow("cjk") << QString(253, QChar(0x5C71)) << QString(83, QChar(0x5C71));
    // Four bytes each (two halves in UTF-16): 62 whole characters fit, never half of one.
    QTest::newRow("outside the BMP") << QString::fromUtf8("😀").repeated(126)
                                     << QString::fromUtf8("😀").repeated(62);
    // The cut leaves a dot at the end, which becomes "_".
    QTest::newRow("cut before a dot")
        << QString(249, u'a') + QStringLiteral(". b") << QString(249, u'a') + "_";
}

void TestPageFileName::longNamesStayWithinTheLimit()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    const QString fileName = PageFileName(name);
    QCOMPARE(fileName, prefix);
    // The limit counts UTF-8 bytes, not characters: 83 characters of three bytes make 249, and 253
    // with the extension.
    QVERIFY((fileName + QStringLiteral(".htm")).toUtf8().size() <= 255);
}

QTEST_APPLESS_MAIN(TestPageFileName)
#include "test_page_file_name.moc"
