// The add profile window, driven through its boxes and buttons: the enabling and completeness rules,
// the stored record, the saved page and its file name.
#include "data/database.h"
#include "pages/profile_page.h"
#include "profile_test_helpers.h"
#include "profiles/add_profile_window.h"
#include "profiles/page_file_name.h"
#include "support/test_program.h"
#include "support/window_bench.h"

#include "app/window_registry.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Driving;

namespace {

// AddWindow signs this user in before the window is shown, and record() expects the same name as
// the last field of a stored row.
const QString kUser = QStringLiteral("alice");
// The position in this list is the number box(i) takes: 0 name, 1 age, 2 address, 3 phone, 4
// email. Reordering it breaks fill() and the rows of boxLimits_data().
const QStringList kBoxes = {"Text1", "Text2", "Text3", "Text4", "Text5"};

// The boxes are looked up as plain QWidgets, so the cast finds out which kind each one is. The
// second cast is not checked: pass only a QLineEdit or a QPlainTextEdit.
QString textOf(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    return qobject_cast<QPlainTextEdit*>(box)->toPlainText();
}

// A file that can't be opened gives the same empty array as an empty file, so a missing page shows
// up as a failed comparison with the expected bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The files in a folder and its sub-folders, the database's own left out.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!name.startsWith(DatabaseFileName)) // the database and its journal files
            files << name;
    // Recursion returns names relative to the sub-folder, so its name is put in front: the picture
    // is "trans.gif" when the page folder is listed and "vitacard/trans.gif" when the program
    // folder is.
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        for (const QString& name : filesUnder(dir.filePath(sub)))
            files << sub + "/" + name;
    // Folder order is not relied on: the list is sorted after the sub-folders' names are added, so
    // an expected list has to be sorted too before it is compared.
    files.sort();
    return files;
}

// One signed-in user with the add window open. Each test makes its own, so it starts with no rows.
// The bench is built from the program, so `program` must stay declared before `bench`: members are
// constructed in that order and destroyed in reverse.
struct AddWindow
{
    TestProgram program;
    WindowBench bench{program};
    Form3* form = nullptr;

    AddWindow()
    {
        bench.db.CurrentUser = kUser;
        form = bench.show<Form3>(WindowName::Form3);
    }
    // Searches all descendants by object name and gives nullptr when the name or the type doesn't
    // match. The QWidget default lets box() serve both single-line and multi-line boxes.
    template <class W = QWidget> W* child(const QString& name) const { return form->findChild<W*>(name); }
    QWidget* box(int i) const { return child(kBoxes.at(i)); }
    QPushButton* button(const QString& name) const { return child<QPushButton>(name); }

    // Types the five boxes (the address may hold "\n": Enter starts a new line) and leaves Text5.
    void fill(const QString& name, const QString& age, const QString& address, const QString& phone,
              const QString& email)
    {
        retype(box(0), name);
        retype(box(1), age);
        // The address is emptied first and then typed line by line, because type() would send "\n"
        // as an unknown key and not as Return. "2 Rue\nParis" becomes "2 Rue", Return, "Paris"; an
        // empty address splits into one empty line, so nothing is typed.
        retype(box(2), QString());
        const QStringList lines = address.split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(box(2), Qt::Key_Return);
            QTest::keyClicks(box(2), lines.at(i));
        }
        retype(box(3), phone);
        retype(box(4), email);
        // Retyping the email left the focus in Text5. Leaving that box is what makes the window
        // decide again whether its buttons are enabled, so without this Tab a following click
        // could meet a disabled button.
        tab();
    }
    void click(const QString& buttonName) const
    {
        QTest::mouseClick(button(buttonName), Qt::LeftButton);
        QApplication::processEvents();
    }
    void chooseSex(const QString& option) const { clickOption(child<QRadioButton>(option)); }
    // Takes the file name without its extension. A name that PageFileName() would change must be
    // converted by the caller first.
    QString savedPage(const QString& fileName) const
    {
        return program.pageFolder() + "/" + fileName + ".htm";
    }
};

// Builds a row in the column order of the table, with the signed-in user last. An empty argument
// is an empty string and not Null, and rowsText() shows the two differently, so a Null stored for
// a blank box fails the comparison.
Row record(const QString& name, const QString& age, const QString& address, const QString& phone,
           const QString& email, const QString& sex)
{
    return {name, age, address, phone, email, sex, kUser};
}

} // namespace

class TestAddProfileWindow : public QObject
{
    Q_OBJECT

private slots:
    void designedControls();
    void boxLimits_data();
    void boxLimits();
    void tabbingPastText5EnablesBothButtons();
    void emptyingAllFiveDisablesBothButtons();
    void submitWithNothingTypedIsIncomplete();
    void saveAndSubmitWithAnEmptyBoxIsIncomplete_data();
    void saveAndSubmitWithAnEmptyBoxIsIncomplete();
    void submittedRecords();
    void saveAndSubmitWritesThePageThenTheRecord();
    void failedPageWriteStoresNothing();
    void namesWithPathsSaveInsideThePageFolder_data();
    void namesWithPathsSaveInsideThePageFolder();
};

void TestAddProfileWindow::designedControls()
{
    AddWindow w;
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Add Vitacard"));
    QVERIFY(w.bench.windows.subWindow(WindowName::Form3)->isMaximized());
    // The boxes start with one space each, not empty. That is why tabbing through an untouched
    // window counts as filling it in.
    for (const QString& name : kBoxes)
        QCOMPARE(textOf(w.child(name)), QStringLiteral(" "));
    QCOMPARE(w.button("Command1")->text(), QStringLiteral("Submit"));
    QCOMPARE(w.button("Command4")->text(), QStringLiteral("Save and Submit"));
    QCOMPARE(w.button("Command2")->text(), QStringLiteral("RESET"));
    QVERIFY(!w.button("Command1")->isEnabled());
    QVERIFY(!w.button("Command4")->isEnabled());
    QVERIFY(!w.child<QRadioButton>("Option1")->isChecked());
    QVERIFY(!w.child<QRadioButton>("Option2")->isChecked());

    // The tab order, from the name box round to RESET.
    QVERIFY(activate(w.form));
    focus(w.box(0));
    // Tab stops at the checked option button of a group only, so choose neither and pass both.
    const QStringList order = {"Text2", "Text3", "Text4", "Text5", "Option1"};
    for (const QString& name : order) {
        tab();
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }
    // Tab moved on from the address box without typing a tab into it.
    QCOMPARE(textOf(w.box(2)), QStringLiteral(" "));
}

void TestAddProfileWindow::boxLimits_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("limit");
    QTest::newRow("name") << 0 << 253;
    QTest::newRow("age") << 1 << 3;
    QTest::newRow("address") << 2 << 253;
    QTest::newRow("phone") << 3 << 20;
    QTest::newRow("email") << 4 << 60;
}

void TestAddProfileWindow::boxLimits()
{
    QFETCH(int, box);
    QFETCH(int, limit);
    AddWindow w;
    QVERIFY(activate(w.form));
    // Types seven characters more than fit: for the age box ten are typed and three must remain.
    retype(w.box(box), QString(limit + 7, u'x'));
    QCOMPARE(textOf(w.box(box)), QString(limit, u'x'));
}

void TestAddProfileWindow::tabbingPastText5EnablesBothButtons()
{
    AddWindow w;
    QVERIFY(activate(w.form));
    focus(w.box(0));
    // Four Tabs lead from Text1 to Text5. Arriving there must not enable anything yet; the fifth
    // Tab, which leaves the box, does.
    for (int i = 0; i < 4; ++i)
        tab();
    QCOMPARE(QApplication::focusWidget(), w.box(4));
    QVERIFY(!w.button("Command1")->isEnabled());
    tab();
    QVERIFY(w.button("Command1")->isEnabled());
    QVERIFY(w.button("Command4")->isEnabled());

    // Five single spaces pass "Save and Submit".
    w.click("Command4");
    QCOMPARE(w.bench.user.messages, QStringList());
    QCOMPARE(rowsText(w.program.rows("vitacard")), rowsText({record(" ", " ", " ", " ", " ", "")}));
    QVERIFY(QFile::exists(w.savedPage(PageFileName(" "))));
}

void TestAddProfileWindow::emptyingAllFiveDisablesBothButtons()
{
    AddWindow w;
    QVERIFY(activate(w.form));
    // One box with text is enough to enable both buttons, even though "Save and Submit" later
    // refuses a card with a blank box.
    w.fill("Ann", "", "", "", "");
    QVERIFY(w.button("Command1")->isEnabled());

    // Emptying the boxes changes nothing until the focus leaves Text5.
    for (int i = 0; i < 5; ++i)
        retype(w.box(i), QString());
    QVERIFY(w.button("Command1")->isEnabled());
    tab();
    QVERIFY(!w.button("Command1")->isEnabled());
    QVERIFY(!w.button("Command4")->isEnabled());

    // Typing again does not enable them either; leaving Text5 does.
    retype(w.box(2), "x");
    QVERIFY(!w.button("Command4")->isEnabled());
    // Text5 has to get the focus before it can lose it, so the box is entered here and left by the
    // Tab that follows.
    focus(w.box(4));
    tab();
    QVERIFY(w.button("Command1")->isEnabled());
    QVERIFY(w.button("Command4")->isEnabled());
}

void TestAddProfileWindow::submitWithNothingTypedIsIncomplete()
{
    AddWindow w;
    QVERIFY(activate(w.form));
    // The first record is stored only to reach empty boxes with "Submit" still enabled. Emptying
    // the boxes by hand and leaving Text5 would disable the button. It also shows that a name
    // alone is enough for "Submit".
    w.fill("Ann", "", "", "", "");
    w.click("Command1");
    QCOMPARE(w.program.rows("vitacard").size(), size_t(1));
    QCOMPARE(QApplication::focusWidget(), w.box(0));

    // The boxes are empty now but "Submit" stays enabled: clicking it again stores nothing.
    QVERIFY(w.button("Command1")->isEnabled());
    w.click("Command1");
    QCOMPARE(w.bench.user.messages, QStringList{"Incomplete Data"});
    QCOMPARE(w.program.rows("vitacard").size(), size_t(1));
}

void TestAddProfileWindow::saveAndSubmitWithAnEmptyBoxIsIncomplete_data()
{
    QTest::addColumn<int>("empty");
    for (int i = 0; i < 5; ++i)
        QTest::newRow(qPrintable(kBoxes.at(i))) << i;
}

void TestAddProfileWindow::saveAndSubmitWithAnEmptyBoxIsIncomplete()
{
    QFETCH(int, empty);
    AddWindow w;
    QVERIFY(activate(w.form));
    QStringList texts = {"Ann", "41", "1 Road", "0123", "ann@example.org"};
    // Blanks one of the five texts. The other four keep the button enabled, so the click reaches
    // the completeness check; the refusal must leave no row, no page and the typed name untouched.
    texts[empty].clear();
    w.fill(texts[0], texts[1], texts[2], texts[3], texts[4]);
    w.click("Command4");
    QCOMPARE(w.bench.user.messages, QStringList{"Incomplete Data"});
    QVERIFY(w.program.rows("vitacard").empty());
    QCOMPARE(filesUnder(w.program.pageFolder()), QStringList{"trans.gif"});
    QCOMPARE(textOf(w.box(0)), texts[0]);
}

void TestAddProfileWindow::submittedRecords()
{
    AddWindow w;
    QVERIFY(activate(w.form));

    // A full record, with a line break in the address.
    w.fill("Ann Lee", "41", "1 Long Road\nLeeds", "0113 496 0000", " ann@example.org ");
    w.chooseSex("Option2");
    w.click("Command1");
    // The second record: only the name, after the first. The stored record left no sex chosen, and the
    // window shows none.
    w.fill("Bob", "", "", "", "");
    QVERIFY(!w.child<QRadioButton>("Option1")->isChecked());
    QVERIFY(!w.child<QRadioButton>("Option2")->isChecked());
    w.click("Command1");
    // "RESET" keeps the chosen sex.
    w.chooseSex("Option1");
    QVERIFY(w.child<QRadioButton>("Option1")->isChecked());
    w.click("Command2");
    // RESET leaves the boxes truly empty, unlike the single spaces they open with, and returns the
    // focus to the name box.
    QCOMPARE(QApplication::focusWidget(), w.box(0));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(textOf(w.box(i)), QString());
    w.fill("Cy", "7", "", "", "");
    w.click("Command1");

    QCOMPARE(w.bench.user.messages, QStringList());
    // Blank boxes are stored as empty strings, the spaces around the email are kept, and Option1
    // and Option2 are stored as "Male" and "Female".
    const std::vector<Row> expected = {
        record("Ann Lee", "41", "1 Long Road\nLeeds", "0113 496 0000", " ann@example.org ", "Female"),
        record("Bob", "", "", "", "", ""),
        record("Cy", "7", "", "", "", "Male"),
    };
    QCOMPARE(rowsText(w.program.rows("vitacard")), rowsText(expected));
    // "Submit" writes no page.
    QCOMPARE(filesUnder(w.program.pageFolder()), QStringList{"trans.gif"});
}

void TestAddProfileWindow::saveAndSubmitWritesThePageThenTheRecord()
{
    AddWindow w;
    QVERIFY(activate(w.form));
    // A page of the same name is replaced.
    QFile old(w.savedPage("Zoë Dupré"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older page");
    old.close();

    w.fill(QString::fromUtf8("Zoë Dupré"), "29", "2 Rue\nParis", "+33 1", "zoe@example.org");
    w.chooseSex("Option1");
    w.click("Command4");

    QCOMPARE(w.bench.user.messages, QStringList());
    const PageValues values{.name = QString::fromUtf8("Zoë Dupré"),
                            .email = QStringLiteral("zoe@example.org"),
                            .age = QStringLiteral("29"),
                            .address = QStringLiteral("2 Rue\nParis"),
                            .sex = QStringLiteral("Male"),
                            .phone = QStringLiteral("+33 1"),
                            .appfolder = QDir::toNativeSeparators(w.program.folder())};
    // Splitting into lines makes a failure point at the first line that differs. The expected page
    // comes from the same renderer, so this checks the values handed over and the bytes written,
    // not the layout itself.
    QCOMPARE(fileBytes(w.savedPage(QString::fromUtf8("Zoë Dupré"))).split('\n'),
             RenderProfilePage(PageLayout::SavedPageLayout, values).split('\n'));
    QCOMPARE(rowsText(w.program.rows("vitacard")),
             rowsText({record(QString::fromUtf8("Zoë Dupré"), "29", "2 Rue\nParis", "+33 1",
                              "zoe@example.org", "Male")}));
    QCOMPARE(w.bench.db.PageName, QString::fromUtf8("Zoë Dupré"));
    // The boxes are emptied and the focus stays on the button.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(textOf(w.box(i)), QString());
    QCOMPARE(QApplication::focusWidget(), w.button("Command4"));

    // The sex was emptied with the record: the next page and record carry none.
    w.fill("Ann", "1", "a", "2", "b");
    w.click("Command4");
    QCOMPARE(rowsText({w.program.rows("vitacard").back()}),
             rowsText({record("Ann", "1", "a", "2", "b", "")}));
}

void TestAddProfileWindow::failedPageWriteStoresNothing()
{
    AddWindow w;
    QVERIFY(activate(w.form));
    // With its folder gone the page can't be opened for writing, which forces the failure. The
    // record must then be held back, since the page is written first.
    QVERIFY(QDir(w.program.pageFolder()).removeRecursively());

    w.fill("Ann", "41", "1 Road", "0123", "ann@example.org");
    w.click("Command4");

    QCOMPARE(w.bench.user.messages.size(), 1);
    const QString message = w.bench.user.messages.first();
    QVERIFY2(message.contains(QDir::toNativeSeparators(w.program.pageFolder() + "/Ann.htm")),
             qPrintable(message));
    QVERIFY2(message.contains("not stored"), qPrintable(message));
    QVERIFY(w.program.rows("vitacard").empty());
    // Nothing is created, and the boxes keep their texts for another try.
    QVERIFY(!QFileInfo::exists(w.program.pageFolder()));
    QCOMPARE(textOf(w.box(0)), QStringLiteral("Ann"));
    QCOMPARE(textOf(w.box(4)), QStringLiteral("ann@example.org"));
    // Nothing half-made is stored later either.
    w.bench.db.ProfileRecords().MoveFirst();
    QVERIFY(w.program.rows("vitacard").empty());
}

// Each name would lead out of the page folder or be special as a file name if used unchanged.
// "../../escaped", for one, would climb from the page folder past the program folder to its
// parent.
void TestAddProfileWindow::namesWithPathsSaveInsideThePageFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << "a/b";
    QTest::newRow("parent") << "..";
    QTest::newRow("climbing out") << "../../escaped";
    QTest::newRow("backslash") << "..\\..\\escaped";
    QTest::newRow("colon") << "C:escaped";
    QTest::newRow("absolute") << "/tmp/escaped";
    QTest::newRow("device") << "CON";
}

void TestAddProfileWindow::namesWithPathsSaveInsideThePageFolder()
{
    QFETCH(QString, name);
    AddWindow w;
    QVERIFY(activate(w.form));
    // The whole program folder is listed, not just the page folder, so a page that lands elsewhere
    // inside it appears as an unexpected entry. One written outside it shows as the expected entry
    // missing.
    const QStringList before = filesUnder(w.program.folder());

    w.fill(name, "1", "a", "2", "b");
    w.click("Command4");

    QCOMPARE(w.bench.user.messages, QStringList());
    QStringList expected = before;
    expected << "vitacard/" + PageFileName(name) + ".htm";
    expected.sort();
    QCOMPARE(filesUnder(w.program.folder()), expected);
    QVERIFY(!QFileInfo::exists("/tmp/escaped.htm"));
    // Only the file name is adapted. The record keeps the name exactly as typed, in the first
    // field of the first row.
    QCOMPARE(w.program.rows("vitacard").front().front(), Value(name));
}

QTEST_MAIN(TestAddProfileWindow)
#include "test_add_profile_window.moc"
