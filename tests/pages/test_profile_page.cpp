// Tests of the profile pages: the three layouts byte for byte, the value rules, the encoding, and how a
// page file is replaced or refused.
#include "pages/profile_page.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Compares rendered and written profile pages with expected bytes kept here, and checks what is
// left on disk when a write succeeds or is refused. The value tests start from one typical record
// and its 18 expected lines per layout; a row lists just the lines that differ, and the helpers
// rebuild the whole page from them. The file tests each work in a temporary program folder of
// their own, so they do not depend on one another's order. Those about permissions hand the write
// to an unprivileged child process when run as root. Process-wide settings such as the umask and
// the file size limit are put back before the checks.
Q_DECLARE_METATYPE(PageLayout)
Q_DECLARE_METATYPE(PageValues)

using LineChanges = QMap<int, QByteArray>; // line number (from 1) -> the line's expected bytes
// The macro takes one argument, and the comma in QMap<int, QByteArray> would split it in two; the
// alias avoids that.
Q_DECLARE_METATYPE(LineChanges)

namespace {

// Used only as text in the picture's address; the pages themselves are written under temporary
// folders.
const QString AppFolder = QStringLiteral("/opt/vitacard");

// The values are positional and must follow the field order of PageValues: name, e-mail, age,
// address, sex, phone, program folder. Each call gives a fresh record, so a test may change one
// field freely.
PageValues typicalRecord()
{
    return {QStringLiteral("Jane Doe"),
            QStringLiteral("jane.doe@example.com"),
            QStringLiteral("34"),
            QStringLiteral("12 Harbour Road, Dover"),
            QStringLiteral("Male"),
            QStringLiteral("01304 555 0192"),
            AppFolder};
}

QByteArray separator()
{
    return QString(QDir::separator()).toLatin1();
}

// The 18 lines of each layout for the typical record, as they must appear in the file.
QList<QByteArray> typicalLines(PageLayout layout)
{
    const QByteArray pictureLine = "<td width=300 valign=top><img src=/opt/vitacard" + separator() +
                                   "img100.gif width=300></td></tr></table>";
    // clang-format off
    switch (layout) {
    case PageLayout::Style2Layout:
        return {
            "<html><body topmargin=0 leftmargin=0><center><h1><font color=silver face='Comic Sans MS'>Jane Doe</font></h1></center>",
            "<table width=700 height=400 cellpadding=0 cellspacing=0><tr><td width=400 valign=top>",
            "<table width=400 height=400 cellpadding=0 cellspacing=0>",
            "<tr  bgcolor=#c2c0ff><td width=400 colspan=3 height=39><b><center style=font-size:14pt;color=#FFFFFF;letter-spacing:10px>VITACARD</center></b></td></tr><tr height=2 bgcolor=#c2c0ff><td colspan=3></td></tr>",
            "<tr bgcolor=#fffffd><td width=120><b>Name:</td><td width=1 bgcolor=#fffffd><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=279 style=font-weight:bold>&nbsp;&nbsp;Jane Doe</td></tr>",
            "<tr bgcolor=#fffffd><td width=120><b>Age:</td><td width=1 bgcolor=#ffffFD><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=279 style=font-weight:bold>&nbsp;&nbsp;34</td></tr>",
            "<tr bgcolor=#fffffd><td width=120><b>Address:</td><td width=1 bgcolor=#fffffd><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=279 style=font-weight:bold>&nbsp;&nbsp;12 Harbour Road, Dover</td></tr>",
            "<tr bgcolor=#fffffd><td width=120><b>Sex:</td><td width=1 bgcolor=#fffffd><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=279 style=font-weight:bold>&nbsp;&nbsp;&nbsp;Male</td></tr>",
            "<tr width=120 bgcolor=#fffffd><td><b>Telephone:<td width=1 bgcolor=#fffffd><img src=trans.gif width=1>&nbsp;</td></td>",
            "<td width=279 style=font-weight:bold>&nbsp;&nbsp;01304 555 0192</td></tr>",
            "<tr bgcolor=#fffffd><td width=120><b>Email:</td><td width=1 bgcolor=#ffffFD><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=279 style=font-weight:bold;color:#0066ff>&nbsp;&nbsp;<a href=mailto:jane.doe@example.com>jane.doe@example.com</a></td></tr>",
            "</table></td>",
            pictureLine,
        };
    case PageLayout::Style1Layout:
        return {
            "<html><body><center><h1><font color=silver><u>Jane Doe</u></h1></center></font>",
            "<table width=900 height=400 cellpadding=0 cellspacing=0><tr><td width=600 valign=top>",
            "<table width=600 height=400 cellpadding=0 cellspacing=0>",
            "<tr  bgcolor=#329AE7><td width=600 colspan=3><b><center style=font-size:14pt;color=#FFFFFF;letter-spacing:10px>VITACARD</center></b></td></tr><tr height=2 bgcolor=#455FFF><td colspan=3></td></tr>",
            "<tr bgcolor=#ccffee><td width=120><b>Name:</td><td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;Jane Doe</td></tr>",
            "<tr bgcolor=#ccffee><td width=120><b>Email:</td><td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;<a href=mailto:jane.doe@example.com>jane.doe@example.com</a></td></tr>",
            "<tr bgcolor=#ccffee><td width=120><b>Age:</td><td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;34</td></tr>",
            "<tr bgcolor=#ccffee><td width=120><b>Address:</td><td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;12 Harbour Road, Dover</td></tr>",
            "<tr bgcolor=#ccffee><td width=120><b>Sex:</td><td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;&nbsp;Male</td></tr>",
            "<tr width=120 bgcolor=#ccffee><td><b>Telephone:<td width=1 bgcolor=#c2c0ff><img src=trans.gif width=1>&nbsp;</td></td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;01304 555 0192</td></tr>",
            "</table></td>",
            pictureLine,
        };
    // Same line order as Style1, but the e-mail is plain text without a link and the sex has two
    // non-breaking spaces like the rest. The heading and separator colours differ as well.
    case PageLayout::SavedPageLayout:
        return {
            "<html><body><center><h1><font color=red><u>Jane Doe</u></h1></center></font>",
            "<table width=900 height=400 cellpadding=0 cellspacing=0><tr><td width=600 valign=top>",
            "<table width=600 height=400 cellpadding=0 cellspacing=0>",
            "<tr  bgcolor=#329AE7><td width=600 colspan=3 style=letter-spacing:10px><b><center style=font-size:15pt;color=#FFFFFF>VITACARD</center></b></td></tr><tr height=3 bgcolor=#454fff><td colspan=3></td></tr>",
            "<tr bgcolor=#ccffee><td width=120><b>Name:</td><td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;Jane Doe</td></tr>",
            "<tr bgcolor=#ccffee><td width=120><b>Email:</td><td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;jane.doe@example.com</td></tr>",
            "<tr bgcolor=#ccffee><td width=120><b>Age:</td><td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;34</td></tr>",
            "<tr bgcolor=#ccffee><td width=120><b>Address:</td><td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;12 Harbour Road, Dover</td></tr>",
            "<tr bgcolor=#ccffee><td width=120><b>Sex:</td><td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;Male</td></tr>",
            "<tr width=120 bgcolor=#ccffee><td><b>Telephone:<td width=1 bgcolor=#8D11FD><img src=trans.gif width=1>&nbsp;</td></td>",
            "<td width=479 style=font-weight:bold>&nbsp;&nbsp;01304 555 0192</td></tr>",
            "</table></td>",
            pictureLine,
        };
    }
    // clang-format on
    return {};
}

// Each line ends in CR LF, the last one included, on whatever platform the test runs. The entries
// in the lists therefore carry no line ending of their own.
QByteArray joinLines(const QList<QByteArray>& lines)
{
    QByteArray page;
    for (const QByteArray& line : lines)
        page += line + "\r\n";
    return page;
}

// Builds the expected page from the typical one. Keys count from 1 and must lie in 1 to 18: key 18
// replaces lines[17], the picture line. Lines without a key must come out exactly as for the
// typical record.
QByteArray typicalPageWith(PageLayout layout, const LineChanges& changes)
{
    QList<QByteArray> lines = typicalLines(layout);
    for (auto it = changes.begin(); it != changes.end(); ++it)
        lines[it.key() - 1] = it.value();
    return joinLines(lines);
}

// A file that cannot be opened gives a telling text instead of an error, so the caller's QCOMPARE
// fails and prints the path. Opening without the Text flag keeps CR LF as it is on disk.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(cannot read " + path.toUtf8() + ")";
    return file.readAll();
}

// Creates the file or empties an existing one. It is closed on return, so a following chmod or
// page write meets the finished file.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Where each value sits in a layout: its value lines.
struct ValueLines
{
    // Line numbers from 1, ready to be used as LineChanges keys. The initialisers below are
    // positional, so this field order must not change without them.
    int name, email, age, address, sex, phone;
};

ValueLines valueLinesOf(PageLayout layout)
{
    // Read in field order: name 6, e-mail 16, age 8, address 10, sex 12, phone 14.
    if (layout == PageLayout::Style2Layout)
        return {6, 16, 8, 10, 12, 14};
    return {6, 8, 10, 12, 14, 16};
}

// Gives the text that starts the data row names, which keeps the rows of the three layouts apart
// in the test output.
const char* layoutName(PageLayout layout)
{
    switch (layout) {
    case PageLayout::Style2Layout:
        return "Style2";
    case PageLayout::Style1Layout:
        return "Style1";
    case PageLayout::SavedPageLayout:
        return "Saved";
    }
    return "?";
}

const QList<PageLayout> AllLayouts = {PageLayout::Style2Layout, PageLayout::Style1Layout,
                                      PageLayout::SavedPageLayout};
const QList<PageLayout> ViewLayouts = {PageLayout::Style2Layout, PageLayout::Style1Layout};

// The opening of a value line, up to where the value begins; the caller adds the value and the
// closing tags. The width fills the table beside the label and separator: 120 + 1 + 279 = 400 for
// Style2, 120 + 1 + 479 = 600 for the others.
QByteArray valueCell(PageLayout layout)
{
    return layout == PageLayout::Style2Layout ? "<td width=279 style=font-weight:bold>&nbsp;&nbsp;"
                                              : "<td width=479 style=font-weight:bold>&nbsp;&nbsp;";
}

// The address appears in two encodings, so the caller passes both ready-made: `target`
// percent-encoded for the mailto link, `text` escaped for display. Nothing is encoded here, which
// keeps the expected bytes independent of the code under test.
QByteArray emailLine(PageLayout layout, const QByteArray& target, const QByteArray& text)
{
    switch (layout) {
    case PageLayout::Style2Layout:
        return "<td width=279 style=font-weight:bold;color:#0066ff>&nbsp;&nbsp;<a href=mailto:" + target +
               ">" + text + "</a></td></tr>";
    case PageLayout::Style1Layout:
        return "<td width=479 style=font-weight:bold>&nbsp;&nbsp;<a href=mailto:" + target + ">" + text +
               "</a></td></tr>";
    // `target` is not used, since this layout has no link; its rows check the displayed text
    // alone.
    case PageLayout::SavedPageLayout:
        return "<td width=479 style=font-weight:bold>&nbsp;&nbsp;" + text + "</td></tr>";
    }
    return {};
}

QByteArray headingLine(PageLayout layout, const QByteArray& name)
{
    switch (layout) {
    case PageLayout::Style2Layout:
        return "<html><body topmargin=0 leftmargin=0><center><h1><font color=silver face='Comic Sans MS'>" +
               name + "</font></h1></center>";
    case PageLayout::Style1Layout:
        return "<html><body><center><h1><font color=silver><u>" + name + "</u></h1></center></font>";
    case PageLayout::SavedPageLayout:
        return "<html><body><center><h1><font color=red><u>" + name + "</u></h1></center></font>";
    }
    return {};
}

// The form for an empty sex: a cell without the bold style, holding one ordinary space in place of
// the non-breaking ones.
QByteArray spaceSexLine(PageLayout layout)
{
    return layout == PageLayout::Style2Layout ? "<td width=279> </td></tr>" : "<td width=479> </td></tr>";
}

// The view layouts put a third non-breaking space before the sex and the saved page does not.
// `sex` must already be escaped.
QByteArray boldSexLine(PageLayout layout, const QByteArray& sex)
{
    return layout == PageLayout::SavedPageLayout ? valueCell(layout) + sex + "</td></tr>"
                                                 : valueCell(layout) + "&nbsp;" + sex + "</td></tr>";
}

// The superuser ignores permission bits. When the test runs as root, `write` runs in a child process under
// the unprivileged user "nobody", who is given `paths` first; otherwise it runs here. The outcome: Written,
// Refused (PageWriteError), or NoOrdinaryUser when the child could not leave the superuser.
enum class Outcome
{
    // The values cross from the child to the parent as an exit status, of which 8 bits survive; 0
    // to 3 fit. Other stands for a failed chown, fork or wait, a child ended by a signal, or an
    // unexpected exception in the child.
    Written,
    Refused,
    NoOrdinaryUser,
    Other
};

// In the child, `write` works on a copy of the caller's memory, so only changes to files and the
// outcome come back. A callback must not count on setting a captured variable.
Outcome writeAsOrdinaryUser(const QStringList& paths, const std::function<void()>& write)
{
    // An ordinary user already owns the temporary files, so `paths` is not needed. An exception
    // other than PageWriteError goes on to the caller here, whereas the child turns it into Other.
    if (geteuid() != 0) {
        try {
            write();
            return Outcome::Written;
        } catch (const PageWriteError&) {
            return Outcome::Refused;
        }
    }
    const uid_t nobody = 65534;
    // Done before the fork while still the superuser, because an unprivileged process cannot give
    // files away. As owner, the child can enter the temporary folder and is subject to the owner
    // permission bits the tests set. A path that does not exist makes this fail.
    for (const QString& entry : paths)
        if (chown(QFile::encodeName(entry).constData(), nobody, nobody) != 0)
            return Outcome::Other;
    const pid_t child = fork();
    if (child < 0)
        return Outcome::Other;
    if (child == 0) {
        // The group goes first: once the user is changed, the process no longer has the right to
        // change its group. The last test confirms that the superuser was really left.
        if (setgid(nobody) != 0 || setuid(nobody) != 0 || geteuid() == 0)
            _exit(int(Outcome::NoOrdinaryUser));
        try {
            write();
            // _exit skips destructors and exit handlers. The child holds a copy of the caller's
            // QTemporaryDir, whose destructor would otherwise delete the folder while the parent
            // still needs it.
            _exit(int(Outcome::Written));
        } catch (const PageWriteError&) {
            _exit(int(Outcome::Refused));
        } catch (...) {
            // No exception may leave the child, or it would go on running the test as a second
            // copy of the program.
            _exit(int(Outcome::Other));
        }
    }
    int status = 0;
    // The parent waits until the child has ended, so the files are in their final state when the
    // caller looks at them. A child killed by a signal has no exit status and counts as Other.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Outcome::Other;
    return Outcome(WEXITSTATUS(status));
}

// A path that cannot be examined gives 0, which matches none of the modes the tests expect.
mode_t modeOf(const QString& path)
{
    struct stat info = {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky: 0100600
    // becomes 0600.
    return info.st_mode & 07777;
}

} // namespace

class TestProfilePage : public QObject
{
    Q_OBJECT

private slots:
    void completePage_data();
    void completePage();
    void valueRules_data();
    void valueRules();
    void shorterPageLeavesNoTraceOfLonger();
    void missingPageFolderIsAnError();
    void readOnlyPageKeepsItsContent();
    void folderInThePlaceOfThePageIsAnError();
    void fullDiskKeepsTheOldPage();
    void pagesAreForTheOwnerOnly_data();
    void pagesAreForTheOwnerOnly();
    void folderRefusingNewFiles_data();
    void folderRefusingNewFiles();
};

void TestProfilePage::completePage_data()
{
    QTest::addColumn<PageLayout>("layout");
    for (PageLayout layout : AllLayouts)
        QTest::newRow(layoutName(layout)) << layout;
}

// The typical record, rendered and written to the view page of a program folder, byte for byte.
void TestProfilePage::completePage()
{
    QFETCH(PageLayout, layout);
    const QByteArray expected = joinLines(typicalLines(layout));
    // Checked before anything is written, so a rendering fault shows here and a failure further
    // down points at the writing.
    QCOMPARE(RenderProfilePage(layout, typicalRecord()), expected);

    QTemporaryDir programFolder;
    // WriteProfilePage does not make the page folder, so each test that expects a page has to make
    // it first.
    QVERIFY(QDir(programFolder.path()).mkdir(QStringLiteral("vitacard")));
    const QString path = ViewPagePath(programFolder.path());
    WriteProfilePage(layout, typicalRecord(), path);
    QCOMPARE(readFile(path), expected);
    // Exactly one file may be listed, so a helper file left beside the page under an ordinary name
    // would fail the test too.
    QCOMPARE(QDir(PageFolderPath(programFolder.path())).entryList(QDir::Files), {"VitacardFile.htm"});
}

// Each row holds a layout, a record and the lines that differ from the typical page. The record
// starts again from typicalRecord() between groups of rows, so that a change made for one does not
// reach into another.
void TestProfilePage::valueRules_data()
{
    QTest::addColumn<PageLayout>("layout");
    QTest::addColumn<PageValues>("values");
    QTest::addColumn<LineChanges>("changes");

    for (PageLayout layout : AllLayouts) {
        const ValueLines at = valueLinesOf(layout);
        const QByteArray cell = valueCell(layout);
        const QByteArray view = layout == PageLayout::SavedPageLayout ? "" : "view ";
        PageValues values = typicalRecord();

        // An empty text, which is not the same as Null: the Null sex further down expects a
        // different line.
        values.sex = QString();
        QTest::addRow("%s: empty sex takes the space form", layoutName(layout))
            << layout << values << LineChanges{{at.sex, spaceSexLine(layout)}};

        values = typicalRecord();
        values.sex = QStringLiteral("Female");
        QTest::addRow("%s: Female", layoutName(layout))
            << layout << values << LineChanges{{at.sex, boldSexLine(layout, "Female")}};

        values = typicalRecord();
        // The link target loses the outer spaces while the displayed text keeps them.
        values.email = QStringLiteral("  jane.doe@example.com  ");
        QTest::addRow("%s: e-mail with spaces around it", layoutName(layout))
            << layout << values
            << LineChanges{{at.email, emailLine(layout, "jane.doe@example.com", "  jane.doe@example.com  ")}};

        // Only spaces are trimmed. The outer ones go, but the tab and line feed inside them stay
        // in the target as %09 and %0A.
        values.email = QStringLiteral(" \tjane.doe@example.com\n ");
        QTest::addRow("%s: e-mail target keeps tabs and line breaks, percent-encoded", layoutName(layout))
            << layout << values
            << LineChanges{
                   {at.email, emailLine(layout, "%09jane.doe@example.com%0A", " \tjane.doe@example.com\n ")}};

        const PageValues empty{QString(), QString(), QString(), QString(), QString(), QString(), AppFolder};
        // Seven lines change for six values because the name stands on two. The labels, the
        // picture and the closing lines stay. The saved layout's Null row below uses the same
        // list.
        const LineChanges emptyLines{{1, headingLine(layout, "")},          {at.name, cell + "</td></tr>"},
                                     {at.email, emailLine(layout, "", "")}, {at.age, cell + "</td></tr>"},
                                     {at.address, cell + "</td></tr>"},     {at.sex, spaceSexLine(layout)},
                                     {at.phone, cell + "</td></tr>"}};
        QTest::addRow("%s: every value empty", layoutName(layout)) << layout << empty << emptyLines;

        // Markup in a value is shown as text: & < > " become entity references, nothing else changes.
        values = typicalRecord();
        values.name = QStringLiteral("Tom & Jerry <b>");
        // An & that already begins an entity is escaped like any other, so the page shows the text
        // exactly as it was stored. The apostrophe stays as it is.
        values.address = QStringLiteral("<script>&amp;\"x\" O'Brien");
        values.age = QStringLiteral(">3");
        values.phone = QStringLiteral("<img src=x onerror=\"alert(1)\">");
        QTest::addRow("%s: & < > \" in element content", layoutName(layout))
            << layout << values
            << LineChanges{{1, headingLine(layout, "Tom &amp; Jerry &lt;b&gt;")},
                           {at.name, cell + "Tom &amp; Jerry &lt;b&gt;</td></tr>"},
                           {at.address, cell + "&lt;script&gt;&amp;amp;&quot;x&quot; O'Brien</td></tr>"},
                           {at.age, cell + "&gt;3</td></tr>"},
                           {at.phone, cell + "&lt;img src=x onerror=&quot;alert(1)&quot;&gt;</td></tr>"}};

        values = typicalRecord();
        // The sex is free text, not a choice of two words, and is escaped like the other values.
        values.sex = QStringLiteral("<i>");
        QTest::addRow("%s: markup in the sex", layoutName(layout))
            << layout << values << LineChanges{{at.sex, boldSexLine(layout, "&lt;i&gt;")}};

        // The escaping comes before the encoding: the & of a character reference stays.
        values = typicalRecord();
        // The omega, U+03A9, becomes reference number 937 (3 * 256 + 169). In the opposite order
        // the & of that reference would itself be escaped and the page would show the number
        // instead of the letter.
        values.name = QStringLiteral("<\u03a9&>");
        QTest::addRow("%s: escaped, then character references", layoutName(layout))
            << layout << values
            << LineChanges{{1, headingLine(layout, "&lt;&#937;&amp;&gt;")},
                           {at.name, cell + "&lt;&#937;&amp;&gt;</td></tr>"}};

        // The mailto target: every byte but letters, digits and @ . _ - + ~ as %XX, upper-case hex.
        values = typicalRecord();
        // The outer spaces are trimmed but the inner one becomes %20, and the quote becomes %22,
        // so the unquoted target cannot end early. The displayed text has entity references
        // instead and keeps its spaces.
        values.email = QStringLiteral(" x\"onmouseover=alert(1) b>@y.org ");
        QTest::addRow("%s: e-mail that would end the link", layoutName(layout))
            << layout << values
            << LineChanges{{at.email, emailLine(layout, "x%22onmouseover%3Dalert%281%29%20b%3E@y.org",
                                                " x&quot;onmouseover=alert(1) b&gt;@y.org ")}};
        // The same letter takes two forms: in the target its UTF-8 bytes as %C3%AB, in the
        // displayed text the single windows-1252 byte EB. The % itself becomes %25.
        values.email = QString::fromUtf8("Zo\u00eb+tag~1_2-3.4@EX.com?cc=a&b#c/%");
        QTest::addRow("%s: e-mail with other characters", layoutName(layout))
            << layout << values
            << LineChanges{{at.email, emailLine(layout, "Zo%C3%AB+tag~1_2-3.4@EX.com%3Fcc%3Da%26b%23c%2F%25",
                                                "Zo\xeb+tag~1_2-3.4@EX.com?cc=a&amp;b#c/%")}};

        // The program folder in the picture's address.
        const auto pictureLine = [](const QByteArray& folder) {
            // Takes the folder as already encoded and adds the separator, so the rows below state
            // the encoded form in full.
            return "<td width=300 valign=top><img src=" + folder + separator() +
                   "img100.gif width=300></td></tr></table>";
        };
        values = typicalRecord();
        values.appfolder = QStringLiteral("/opt/Vita Card");
        QTest::addRow("%s: program folder with a space", layoutName(layout))
            << layout << values << LineChanges{{18, pictureLine("/opt/Vita%20Card")}};
        // U+0085 is encoded through its two UTF-8 bytes, C2 and 85, and the tab as %09. The slash
        // stays, as it divides the folders.
        values.appfolder = QStringLiteral("/o\"p'q<r>s`t=u#v?w%x\ty\u0085z");
        QTest::addRow("%s: program folder with quotes and controls", layoutName(layout))
            << layout << values
            << LineChanges{{18, pictureLine("/o%22p%27q%3Cr%3Es%60t%3Du%23v%3Fw%25x%09y%C2%85z")}};
        // This rule is looser than the one for mailto: & and brackets stay, and the accented
        // letter is written as its windows-1252 byte instead of being percent-encoded. Of these
        // characters only the space changes.
        values.appfolder = QString::fromUtf8("/opt/Zo\u00eb&Co (x)/a.b-c_d~e+f;g,h!i@j");
        QTest::addRow("%s: program folder with other characters", layoutName(layout))
            << layout << values << LineChanges{{18, pictureLine("/opt/Zo\xeb&Co%20(x)/a.b-c_d~e+f;g,h!i@j")}};

        values = typicalRecord();
        // CR LF and a lone LF both go through unchanged, as do the outer spaces. The value then
        // spans several lines of the file but is still one entry in the list.
        values.address = QStringLiteral(" 12 Harbour Road\r\nDover\nKent ");
        QTest::addRow("%s: multi-line address", layoutName(layout))
            << layout << values
            << LineChanges{{at.address, cell + " 12 Harbour Road\r\nDover\nKent </td></tr>"}};

        values = typicalRecord();
        // The euro sign has a windows-1252 byte, 80. The omega and the emoji do not and become
        // decimal references; the emoji is two QChars but gives one reference, 128512, which is
        // 0x1F600.
        values.name = QStringLiteral("Ren\u00e9e \u20ac \u03a9 \U0001F600");
        values.address = QStringLiteral("\u00a0\u00ff\u0152\u2122 \u4e2d");
        // The expected literals are split after \xe9 because the letter e that follows is a hex
        // digit and would be read as part of the escape.
        QTest::addRow("%s: windows-1252 bytes and character references", layoutName(layout))
            << layout << values
            << LineChanges{{1, headingLine(layout, "Ren\xe9"
                                                   "e \x80 &#937; &#128512;")},
                           {at.name, cell + "Ren\xe9"
                                            "e \x80 &#937; &#128512;</td></tr>"},
                           {at.address, cell + "\xa0\xff\x8c\x99 &#20013;</td></tr>"}};

        values = typicalRecord();
        // The first half of a surrogate pair without its second half. It becomes U+FFFD, 65533 in
        // decimal, and the character after it must not be swallowed.
        values.phone = QString(QChar(0xd83d)) + QStringLiteral("1");
        QTest::addRow("%s: a lone surrogate becomes the replacement character", layoutName(layout))
            << layout << values << LineChanges{{at.phone, cell + "&#65533;1</td></tr>"}};

        // The saved page makes no difference between Null and empty, so it has this one Null row,
        // and the continue skips the rows for the view layouts.
        if (layout == PageLayout::SavedPageLayout) {
            const PageValues nulls{Null, Null, Null, Null, Null, Null, AppFolder};
            QTest::addRow("%s: Null values are written as the empty text", layoutName(layout))
                << layout << nulls << emptyLines;
            continue;
        }

        // The Null rule: every line that carries the Null value becomes "Null"; its label line stays.
        values = typicalRecord();
        // The whole line becomes the bare word, without cell or closing tags, and still ends in CR
        // LF. The name does this on both of its lines.
        values.name = Null;
        QTest::addRow("%s: Null name", layoutName(layout))
            << layout << values << LineChanges{{1, "Null"}, {at.name, "Null"}};
        values = typicalRecord();
        values.email = Null;
        QTest::addRow("%s: Null e-mail", layoutName(layout))
            << layout << values << LineChanges{{at.email, "Null"}};
        values = typicalRecord();
        values.age = Null;
        QTest::addRow("%s: Null age", layoutName(layout))
            << layout << values << LineChanges{{at.age, "Null"}};
        values = typicalRecord();
        values.address = Null;
        QTest::addRow("%s: Null address", layoutName(layout))
            << layout << values << LineChanges{{at.address, "Null"}};
        values = typicalRecord();
        // Pairs with the empty sex above: a Null must not be taken for an empty text and given the
        // space form.
        values.sex = Null;
        QTest::addRow("%s: Null sex is not the space form", layoutName(layout))
            << layout << values << LineChanges{{at.sex, "Null"}};
        values = typicalRecord();
        values.phone = Null;
        QTest::addRow("%s: Null telephone", layoutName(layout))
            << layout << values << LineChanges{{at.phone, "Null"}};
        const PageValues nulls{Null, Null, Null, Null, Null, Null, AppFolder};
        QTest::addRow("%s: every value Null", layoutName(layout))
            << layout << nulls
            << LineChanges{{1, "Null"},          {at.name, "Null"}, {at.email, "Null"}, {at.age, "Null"},
                           {at.address, "Null"}, {at.sex, "Null"},  {at.phone, "Null"}};
    }
}

// Renders only and touches no file, so a failing row always concerns the content of the page.
void TestProfilePage::valueRules()
{
    QFETCH(PageLayout, layout);
    QFETCH(PageValues, values);
    QFETCH(LineChanges, changes);
    QCOMPARE(RenderProfilePage(layout, values), typicalPageWith(layout, changes));
}

void TestProfilePage::shorterPageLeavesNoTraceOfLonger()
{
    QTemporaryDir programFolder;
    QVERIFY(QDir(programFolder.path()).mkdir(QStringLiteral("vitacard")));
    const QString path = SavedPagePath(programFolder.path(), QStringLiteral("Jane Doe"));

    PageValues longer = typicalRecord();
    // Makes the first page far longer than the second. If the second were written over it without
    // cutting the file, the rest of the x's would remain at the end.
    longer.address = QString(5000, u'x');
    WriteProfilePage(PageLayout::Style1Layout, longer, path);
    QCOMPARE(readFile(path), RenderProfilePage(PageLayout::Style1Layout, longer));

    const PageValues shorter{QString(), QString(), QString(), QString(), QString(), QString(), AppFolder};
    // The layout changes as well as the values, since a page under the same name may be replaced
    // by one in another style.
    WriteProfilePage(PageLayout::SavedPageLayout, shorter, path);
    QCOMPARE(readFile(path), RenderProfilePage(PageLayout::SavedPageLayout, shorter));
    QCOMPARE(QDir(PageFolderPath(programFolder.path())).entryList(QDir::Files), {"Jane Doe.htm"});
}

// The page folder is installed with the program; writing never creates it.
void TestProfilePage::missingPageFolderIsAnError()
{
    // Unlike the other tests, no page folder is made here.
    QTemporaryDir programFolder;
    const QString path = ViewPagePath(programFolder.path());
    try {
        WriteProfilePage(PageLayout::Style2Layout, typicalRecord(), path);
        QFAIL("writing into a missing page folder succeeded");
    } catch (const PageWriteError& error) {
        // The message shows the path with the platform's own separators, so the expected text is
        // converted in the same way.
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
    }
    QVERIFY(!QFileInfo::exists(PageFolderPath(programFolder.path())));
    // Hidden entries are included, so a temporary file with a leading dot would be noticed as
    // well.
    QVERIFY(QDir(programFolder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// A read-only page is refused and keeps its old content.
void TestProfilePage::readOnlyPageKeepsItsContent()
{
    QTemporaryDir programFolder;
    const QString pageFolder = PageFolderPath(programFolder.path());
    QVERIFY(QDir(programFolder.path()).mkdir(QStringLiteral("vitacard")));
    const QString path = ViewPagePath(programFolder.path());
    const QByteArray old = "the old page\r\n";
    QVERIFY(writeFile(path, old));
    // Only the page is read-only; its folder stays writable. The system would allow a new file to
    // be renamed over such a page, so the refusal has to come from the page's own permissions.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    // All three paths are handed over, so the child owns the page and its folders, and the missing
    // write bit is the only obstacle.
    const Outcome outcome = writeAsOrdinaryUser({programFolder.path(), pageFolder, path}, [&] {
        WriteProfilePage(PageLayout::Style1Layout, typicalRecord(), path);
    });
    if (outcome == Outcome::NoOrdinaryUser)
        QSKIP("cannot switch to an unprivileged user to test a read-only page");
    // Comes before the exact comparison so that the serious case gets a clear message; the next
    // line then also rejects Other.
    QVERIFY2(outcome != Outcome::Written, "writing over a read-only page succeeded");
    QCOMPARE(outcome, Outcome::Refused);
    QCOMPARE(readFile(path), old);
    QCOMPARE(QDir(pageFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             {"VitacardFile.htm"});
}

void TestProfilePage::folderInThePlaceOfThePageIsAnError()
{
    QTemporaryDir programFolder;
    QVERIFY(QDir(programFolder.path()).mkpath(QStringLiteral("vitacard/Jane Doe.htm")));
    const QString path = SavedPagePath(programFolder.path(), QStringLiteral("Jane Doe"));
    // Makes the folder non-empty and gives the test something to lose: if the folder were removed
    // or replaced, this file would be gone.
    QVERIFY(writeFile(path + QDir::separator() + QStringLiteral("inside"), "kept"));

    QVERIFY_THROWS_EXCEPTION(PageWriteError,
                             WriteProfilePage(PageLayout::SavedPageLayout, typicalRecord(), path));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(readFile(path + QDir::separator() + QStringLiteral("inside")), "kept");
    QCOMPARE(QDir(PageFolderPath(programFolder.path()))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             {"Jane Doe.htm"});
}

// A write that fails part way (here the file size limit, as a full disk would) is an error, and the old page
// stays whole.
void TestProfilePage::fullDiskKeepsTheOldPage()
{
    QTemporaryDir programFolder;
    QVERIFY(QDir(programFolder.path()).mkdir(QStringLiteral("vitacard")));
    const QString path = ViewPagePath(programFolder.path());
    const QByteArray old = "the old page\r\n";
    QVERIFY(writeFile(path, old));

    struct rlimit limit = {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // The original limits are kept so that they can be put back after the write.
    const struct rlimit before = limit;
    // Only the soft limit is lowered. An ordinary process may raise it again up to the hard limit
    // but could not raise a lowered hard limit. The old page, 14 bytes, fits under 100, while the
    // new one does not.
    limit.rlim_cur =
        100; // beyond it a write fails with EFBIG; the signal that would end the process is ignored
    // Set before the limit takes effect, because the default action of SIGXFSZ ends the process.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool refused = false;
    try {
        WriteProfilePage(PageLayout::Style1Layout, typicalRecord(), path);
    } catch (const PageWriteError&) {
        // The result is kept in a flag instead of being checked here: a failing check would return
        // with the limit still in force for the tests that follow.
        refused = true;
    }
    // The limit is lifted before the signal handler is put back, so there is no moment when a
    // large write could end the process.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);

    QVERIFY2(refused, "a page cut off by a full disk was reported as written");
    QCOMPARE(readFile(path), old);
    QCOMPARE(QDir(PageFolderPath(programFolder.path()))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             {"VitacardFile.htm"});
}

void TestProfilePage::pagesAreForTheOwnerOnly_data()
{
    QTest::addColumn<bool>("viewPage");
    // The modes in the rows are octal, as the leading 0 shows: 0644 is read and write for the
    // owner, read for everyone else.
    QTest::addColumn<int>("oldMode"); // 0: no file there before
    QTest::newRow("new saved page") << false << 0;
    QTest::newRow("new view page") << true << 0;
    QTest::newRow("saved page that was 0644") << false << 0644;
    QTest::newRow("view page that was 0666") << true << 0666;
}

// Whatever the umask and the mode of the page replaced, a page is readable by its owner only; the page
// folder keeps the mode it was installed with.
void TestProfilePage::pagesAreForTheOwnerOnly()
{
    QFETCH(bool, viewPage);
    QFETCH(int, oldMode);
    QTemporaryDir programFolder;
    QVERIFY(QDir(programFolder.path()).mkdir(QStringLiteral("vitacard")));
    const QString pageFolder = PageFolderPath(programFolder.path());
    // Set with chmod because the mode given by mkdir depends on the umask of whoever runs the
    // test.
    QCOMPARE(chmod(QFile::encodeName(pageFolder).constData(), 0755), 0);
    const QString path = viewPage ? ViewPagePath(programFolder.path())
                                  : SavedPagePath(programFolder.path(), QStringLiteral("Jane Doe"));
    if (oldMode != 0) {
        QVERIFY(writeFile(path, "the old page\r\n"));
        QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
    }

    // With this umask a file made with the usual 0666 would end up as 0644, readable by others.
    // The 0600 expected below can therefore come only from the writer itself.
    const mode_t umaskBefore = umask(022);
    WriteProfilePage(viewPage ? PageLayout::Style2Layout : PageLayout::SavedPageLayout, typicalRecord(),
                     path);
    umask(umaskBefore);

    // The same result is expected for a new page and for one that replaces a more open file: the
    // old mode is not carried over.
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(modeOf(pageFolder), mode_t(0755));
    QCOMPARE(readFile(path),
             RenderProfilePage(viewPage ? PageLayout::Style2Layout : PageLayout::SavedPageLayout,
                               typicalRecord()));
}

void TestProfilePage::folderRefusingNewFiles_data()
{
    QTest::addColumn<bool>("pageThere");
    QTest::newRow("writable page there") << true;
    QTest::newRow("no page there") << false;
}

// A page folder whose permissions refuse new files: a writable page there is rewritten in place; with no
// page there, nothing can be written and nothing is made.
void TestProfilePage::folderRefusingNewFiles()
{
    QFETCH(bool, pageThere);
    QTemporaryDir programFolder;
    QVERIFY(QDir(programFolder.path()).mkdir(QStringLiteral("vitacard")));
    const QString pageFolder = PageFolderPath(programFolder.path());
    const QString path = ViewPagePath(programFolder.path());
    // The page is added only when it exists, because chown on a missing path would give Other
    // before the write was tried.
    QStringList owned{programFolder.path(), pageFolder};
    if (pageThere) {
        // The old page, 5002 bytes, is longer than the new one, so rewriting in place must also
        // cut off what is left over.
        QVERIFY(writeFile(path, QByteArray(5000, 'x') + "\r\n"));
        QCOMPARE(chmod(QFile::encodeName(path).constData(), 0644), 0);
        owned << path;
    }
    // The owner may list and enter the folder but not create, rename or delete entries in it. An
    // existing file can still be opened for writing, since that depends on the file's own mode.
    QCOMPARE(chmod(QFile::encodeName(pageFolder).constData(), 0500), 0);

    const Outcome outcome = writeAsOrdinaryUser(
        owned, [&] { WriteProfilePage(PageLayout::Style1Layout, typicalRecord(), path); });
    // Read before the next line changes it, so that the check below sees the mode as the write
    // left it.
    const mode_t folderMode = modeOf(pageFolder);
    QCOMPARE(chmod(QFile::encodeName(pageFolder).constData(), 0700), 0); // so that the folder can be removed
    // Stands after the chmod, because QSKIP leaves the function and the folder would otherwise
    // stay locked.
    if (outcome == Outcome::NoOrdinaryUser)
        QSKIP("cannot switch to an unprivileged user to test a folder that refuses new files");

    QCOMPARE(folderMode, mode_t(0500));
    if (pageThere) {
        QCOMPARE(outcome, Outcome::Written);
        QCOMPARE(readFile(path), RenderProfilePage(PageLayout::Style1Layout, typicalRecord()));
        // Even when rewritten in place, the page that was 0644 ends up readable by its owner only.
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(QDir(pageFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 {"VitacardFile.htm"});
    } else {
        QCOMPARE(outcome, Outcome::Refused);
        // Also shows that no empty page or hidden temporary file was left by the refused attempt.
        QVERIFY(QDir(pageFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

// The class is defined in a .cpp file, so its moc output is included below. The main function made
// here runs the slots without a display.
QTEST_GUILESS_MAIN(TestProfilePage)
#include "test_profile_page.moc"
