// The combo box with its list always shown, and the name-list adapter for drop-down combo boxes.
#include "ui/name_list_model.h"
#include "ui/simple_combo_box.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Most tests work on the box that init() makes afresh, with the rows Alice, bob and carol; those
// that need other entries replace it through makeBox().
class TestSimpleComboBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_box.reset(); }

    void entriesSortedOrKeptInOrder_data();
    void entriesSortedOrKeptInOrder();
    void startsWithOneSpaceAndClearEmptiesTheText();
    void clickPutsTheEntryIntoTheText();
    void doubleClickActivatesWithThatEntry();
    void enterActivates_data();
    void enterActivates();
    void typingChangesOnlyTheText();
    void typeAheadGoesToTheFirstMatchIgnoringCase_data();
    void typeAheadGoesToTheFirstMatchIgnoringCase();
    void releaseEndingADoubleClickLeavesTheRefilledText();
    void arrowKeysInTheEditLineWalkTheList();
    void refillMovesOnlyWhatChanged_data();
    void refillMovesOnlyWhatChanged();
    void removingRowsForgetsThoseEntries();
    void dropDownAdapterHoldsOnlyFilledEntries();
    void exactEntryAsEveryEntryCompared_data();
    void exactEntryAsEveryEntryCompared();

private:
    // The centre of a row in the coordinates of the list's viewport, so mouse events must be sent
    // to the viewport, not to the list itself.
    QPoint rowCentre(int row) const
    {
        QListView* list = m_box->listView();
        return list->visualRect(list->model()->index(row, 0)).center();
    }
    // Replaces the current box, so spies and pointers must be taken after this call. A failing
    // QVERIFY leaves only this function; the test that called it goes on, with the failure
    // recorded.
    void makeBox(bool sorted, const QStringList& entries)
    {
        m_box = std::make_unique<SimpleComboBox>(sorted);
        m_box->resize(180, 200);
        m_box->refill(entries);
        m_box->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    }

    std::unique_ptr<SimpleComboBox> m_box;
};

// Runs before every test and before every row of a data-driven one. The entries are given out of
// order, so the rows the tests count on come from the sorting.
void TestSimpleComboBox::init()
{
    makeBox(true, {"carol", "Alice", "bob"});
}

// The input has a name given twice, two spellings that differ in case, and a single space. Sorting
// ignores case first and puts capitals ahead among equals; duplicates stay in either mode.
void TestSimpleComboBox::entriesSortedOrKeptInOrder_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QStringList>("expected");
    const QStringList given = {"bob", "alice", "Carol", "bob", "Alice", " "};
    QTest::newRow("sorted") << true << QStringList({" ", "Alice", "alice", "bob", "bob", "Carol"});
    QTest::newRow("unsorted") << false << given;
}

void TestSimpleComboBox::entriesSortedOrKeptInOrder()
{
    QFETCH(bool, sorted);
    QFETCH(QStringList, expected);
    makeBox(sorted, {"bob", "alice", "Carol", "bob", "Alice", " "});
    QCOMPARE(m_box->names(), expected);
    QCOMPARE(m_box->count(), 6);
    QCOMPARE(m_box->listView()->model()->rowCount(), 6);
    // Row 2 differs between the modes, "alice" when sorted and "Carol" when not, so this shows
    // that the view's model follows the same order as names().
    QCOMPARE(m_box->listView()->model()->index(2, 0).data().toString(), expected.at(2));
}

void TestSimpleComboBox::startsWithOneSpaceAndClearEmptiesTheText()
{
    // A separate box that has not been filled, because the one from init() has already lost its
    // starting space.
    SimpleComboBox fresh(false);
    QCOMPARE(fresh.text(), QStringLiteral(" "));
    fresh.refill(QStringList{"x"});
    QCOMPARE(fresh.text(), QString()); // a fill empties the text

    m_box->setText("Alice");
    m_box->clear();
    QCOMPARE(m_box->text(), QString());
    QCOMPARE(m_box->count(), 0);
    QCOMPARE(m_box->listView()->model()->rowCount(), 0);
}

void TestSimpleComboBox::clickPutsTheEntryIntoTheText()
{
    QSignalSpy activated(m_box.get(), &SimpleComboBox::activated);
    // Row 1 is "bob" in the sorted list. Row 0 is clicked afterwards to show that a later click
    // replaces the text instead of adding to it.
    QTest::mouseClick(m_box->listView()->viewport(), Qt::LeftButton, {}, rowCentre(1));
    QCOMPARE(m_box->text(), QStringLiteral("bob"));
    QTest::mouseClick(m_box->listView()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    QCOMPARE(m_box->text(), QStringLiteral("Alice"));
    // Single clicks choose an entry but do not activate it.
    QCOMPARE(activated.count(), 0);
}

void TestSimpleComboBox::doubleClickActivatesWithThatEntry()
{
    QStringList textsWhenActivated;
    // Reads the text inside the handler, since what matters is that the entry is already there
    // when the signal arrives, not just afterwards.
    connect(m_box.get(), &SimpleComboBox::activated, this, [&] { textsWhenActivated.append(m_box->text()); });
    QTest::mouseDClick(m_box->listView()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QCOMPARE(textsWhenActivated, QStringList({"carol"}));
}

// Enter counts with any of these modifiers and from either part of the box, unlike a focused
// button, which ignores Ctrl+Return.
void TestSimpleComboBox::enterActivates_data()
{
    QTest::addColumn<bool>("inList");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << false << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Shift+Return") << false << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Return") << false << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Alt+Return") << false << int(Qt::Key_Return) << int(Qt::AltModifier);
    QTest::newRow("Return in the list") << true << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Shift+Return in the list") << true << int(Qt::Key_Return) << int(Qt::ShiftModifier);
}

void TestSimpleComboBox::enterActivates()
{
    QFETCH(bool, inList);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QSignalSpy activated(m_box.get(), &SimpleComboBox::activated);
    // Not one of the entries, so the last check would notice if Enter in the list put an entry
    // into the text.
    m_box->setText("typed");
    QWidget* target = inList ? static_cast<QWidget*>(m_box->listView()) : m_box->lineEdit();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(activated.count(), 1);
    QCOMPARE(m_box->text(), QStringLiteral("typed"));
}

// Typing moves the highlight in the list but must not complete the text, change the entries or
// activate the box.
void TestSimpleComboBox::typingChangesOnlyTheText()
{
    QSignalSpy activated(m_box.get(), &SimpleComboBox::activated);
    m_box->lineEdit()->clear();
    // Capitals on purpose: "BO" has to find "bob" in row 1 with case ignored, while the text keeps
    // the letters as typed.
    QTest::keyClicks(m_box->lineEdit(), "BO");
    QCOMPARE(m_box->text(), QStringLiteral("BO"));
    QCOMPARE(m_box->names(), QStringList({"Alice", "bob", "carol"}));
    QCOMPARE(activated.count(), 0);
    // The sorted list shows where the typed text would stand.
    QCOMPARE(m_box->listView()->currentIndex().row(), 1);

    // No entry begins with "BOzzz". The letters must simply be appended, which would fail if the
    // highlight had selected or replaced part of the text.
    QTest::keyClicks(m_box->lineEdit(), "zzz");
    QCOMPARE(m_box->text(), QStringLiteral("BOzzz"));
}

// The list reads ANNA, Anna, anna, Annabel, Bob and then the two accented names, so "ann" fits
// four entries and must land on the first of them.
void TestSimpleComboBox::typeAheadGoesToTheFirstMatchIgnoringCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("highlighted");
    QTest::newRow("whole name, lower case") << "anna"
                                            << "ANNA";
    // Pairs with the lower-case row: both spellings must reach the same entry, though "anna"
    // itself is in the list further down.
    QTest::newRow("whole name, capitals") << "ANNA"
                                          << "ANNA";
    QTest::newRow("beginning") << "ann"
                               << "ANNA";
    QTest::newRow("longer name") << "annab"
                                 << "Annabel";
    // Nothing begins with "anz". It would stand between Annabel and Bob, and the entry after that
    // place is highlighted.
    QTest::newRow("no match: the nearest") << "anz"
                                           << "Bob";
    // Ignoring case must work beyond ASCII as well: a small accented letter finds the name that
    // begins with its capital.
    QTest::newRow("accented") << QStringLiteral("\u00e9") << QStringLiteral("\u00c9mile");
}

// Of the entries that begin with the typed text, letter case aside, the first in the list's order is
// highlighted, whichever of them sorts nearest to the text as typed.
void TestSimpleComboBox::typeAheadGoesToTheFirstMatchIgnoringCase()
{
    QFETCH(QString, typed);
    QFETCH(QString, highlighted);
    makeBox(true, {"anna", "Bob", "ANNA", "Anna", "Annabel", QStringLiteral("\u00e9mile"),
                   QStringLiteral("\u00c9mile")});
    const QStringList names = m_box->names();
    // The case variants stand together, capitals first.
    QCOMPARE(names.indexOf("ANNA") + 1, names.indexOf("Anna"));
    m_box->lineEdit()->clear();
    // The key code is left unknown and the character travels as the event's text, which is what a
    // line edit inserts.
    for (const QChar c : typed) // as a keyboard delivers them, letters beyond ASCII too
        QTest::sendKeyEvent(QTest::Click, m_box->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(m_box->text(), typed);
    const int row = m_box->listView()->currentIndex().row();
    // A row of -1 would mean that nothing is highlighted, and names.at() must not be called with
    // it.
    QVERIFY(row >= 0);
    QCOMPARE(names.at(row), highlighted);
}

// A double click whose handler refills the list with the same names (as a search does) leaves the text
// empty: the release that ends the double click puts no entry into it.
void TestSimpleComboBox::releaseEndingADoubleClickLeavesTheRefilledText()
{
    QStringList textsWhenActivated;
    // Stands in for a search started by the double click. It notes the text first, because the
    // refill then empties it.
    connect(m_box.get(), &SimpleComboBox::activated, this, [&] {
        textsWhenActivated.append(m_box->text());
        // A fill from an unchanged record set: no entry changes, the text is emptied.
        m_box->replaceEntries(0, 0, {}, {});
    });
    m_box->activateWindow();
    QApplication::setActiveWindow(m_box.get());
    QVERIFY(QTest::qWaitForWindowActive(m_box.get()));
    QWidget* viewport = m_box->listView()->viewport();
    const QPoint at = rowCentre(1);
    // A plain click comes first, so the text already holds "bob" and the row is current when the
    // double click begins.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    // Comes after the handler has emptied the text. Treated as an ordinary click, it would put
    // "bob" back.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    // One element also means that the whole sequence activated the box just once.
    QCOMPARE(textsWhenActivated, QStringList({"bob"}));
    QCOMPARE(m_box->text(), QString());
    // The list takes the focus back (its window was active again): that picks no entry either.
    m_box->lineEdit()->setFocus();
    // The focus reason is the one Qt uses when a window becomes active again. The row is still
    // current at this point, so a list that picked its current entry on focus would fill the text.
    m_box->listView()->setFocus(Qt::ActiveWindowFocusReason);
    QCOMPARE(m_box->text(), QString());
    // The next single click takes its entry as ever.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(2));
    QCOMPARE(m_box->text(), QStringLiteral("carol"));
}

// The keys go to the edit line, which keeps the focus while the list's selection moves. With
// nothing chosen yet, the first Down takes the first row, not the second.
void TestSimpleComboBox::arrowKeysInTheEditLineWalkTheList()
{
    m_box->lineEdit()->setFocus();
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Down);
    QCOMPARE(m_box->text(), QStringLiteral("Alice"));
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Down);
    QCOMPARE(m_box->text(), QStringLiteral("bob"));
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Up);
    QCOMPARE(m_box->text(), QStringLiteral("Alice"));
}

// The adapter gives an ordinary editable QComboBox the same filling rules: the order as given,
// duplicates kept, and an empty text after each fill.
void TestSimpleComboBox::dropDownAdapterHoldsOnlyFilledEntries()
{
    QComboBox combo;
    combo.setEditable(true);
    // Starts with the single space the boxes have, so the check after the fill shows that it was
    // removed.
    combo.setEditText(" ");
    ComboBoxNameList list(&combo);
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));

    list.refill(QStringList{"zed", "Amy", "zed"});
    QCOMPARE(combo.currentText(), QString()); // not the first entry
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.itemText(0), QStringLiteral("zed"));
    QCOMPARE(combo.itemText(2), QStringLiteral("zed"));

    // Typed text is neither completed to an entry nor added as one.
    QTest::keyClicks(combo.lineEdit(), "am");
    // By default an editable QComboBox completes "am" to "Amy" and adds the typed text as a new
    // item on Return; the unchanged text and the count of 3 show that neither happens.
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    QCOMPARE(combo.currentText(), QStringLiteral("am"));
    QCOMPARE(combo.count(), 3);

    list.refill({});
    QCOMPARE(combo.count(), 0);
    QCOMPARE(combo.currentText(), QString());
}

// The third column says whether the model may announce a full reset. Small differences must arrive
// as row changes, which let a view keep its state; large ones may replace everything.
void TestSimpleComboBox::refillMovesOnlyWhatChanged_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("reset");
    // Seven names with case variants and accented letters, in no sorted order, so positions in
    // this list differ from positions in the box.
    const QStringList names{"Zoe", "Élodie", "bob", "Ann", "Øberg", "ann", "Bob"};
    QTest::newRow("the same names") << names << names << false;
    QStringList fewer = names;
    fewer.removeAt(3);
    QTest::newRow("one name fewer") << names << fewer << false;
    // The previous row reversed: "Ann" has to be inserted where it was taken out.
    QTest::newRow("one name more") << fewer << names << false;
    // The sorted entries close the gap from either side: one gone from the first half, one from the second.
    QStringList withoutSecond = names;
    withoutSecond.removeAt(5); // "ann", second in the name order
    QTest::newRow("one name fewer in the first half") << names << withoutSecond << false;
    QStringList withoutLast = names;
    withoutLast.removeAt(0); // "Zoe", last
    QTest::newRow("one name fewer in the second half") << names << withoutLast << false;
    QStringList renamed = names;
    // "Élodie" leaves and "Anna" enters at another place in the sorted order, so a removal and an
    // insertion happen in one refill.
    renamed[1] = "Anna";
    QTest::newRow("one name changed") << names << renamed << false;
    QStringList many;
    // Counts down from "name 99" to "name 0", so the input is far from sorted.
    for (int i = 0; i < 100; ++i)
        many.append(QStringLiteral("name %1").arg(99 - i));
    // All seven names go and two come, yet that is still few enough to be done without a reset.
    QTest::newRow("a few new") << names << QStringList{"x", "Y"} << false;
    QTest::newRow("many new") << names << many << true;
    // Emptying a long list is a reset too, although nothing has to be inserted.
    QTest::newRow("many emptied") << many << QStringList() << true;
}

void TestSimpleComboBox::refillMovesOnlyWhatChanged()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, reset);
    makeBox(true, before);
    // Created after makeBox(), so a reset from the first fill is not counted.
    QSignalSpy resets(m_box->model(), &QAbstractItemModel::modelReset);
    m_box->refill(after);
    QCOMPARE(resets.count(), reset ? 1 : 0);
    // Whichever way, the entries end as a fresh sort of the new names would put them.
    NameOrder().sort(after);
    // The expected order comes from sorting the fetched copy directly, independent of how the box
    // moved its rows.
    QCOMPARE(m_box->names(), after);
    QCOMPARE(m_box->listView()->model()->rowCount(), after.size());
}

void TestSimpleComboBox::removingRowsForgetsThoseEntries()
{
    makeBox(true, {"carol", "Alice", "bob", "Alice"});
    // The sorted rows are Alice, Alice, bob, carol; two rows from row 1 are the second "Alice" and
    // "bob".
    QVERIFY(m_box->model()->removeRows(1, 2)); // one "Alice" and "bob"
    QCOMPARE(m_box->names(), QStringList({"Alice", "carol"}));
    // A refill with the names still listed changes nothing; one with the removed ones brings them back.
    QSignalSpy resets(m_box->model(), &QAbstractItemModel::modelReset);
    // If the box still remembered the removed entries, it would compare with the wrong list and
    // end up with missing or doubled names.
    m_box->refill({"carol", "Alice"});
    QCOMPARE(resets.count(), 0);
    m_box->refill({"carol", "Alice", "bob", "Alice"});
    QCOMPARE(m_box->names(), QStringList({"Alice", "Alice", "bob", "carol"}));
    // Four rows are listed again, so two rows from row 3 would reach past the end; the call must
    // refuse instead of removing the one that exists.
    QVERIFY(!m_box->model()->removeRows(3, 2));
}

// Runs 14 texts against both kinds of list, 28 rows in all. The sorted and the unsorted box must
// give the same answers, however each of them searches.
void TestSimpleComboBox::exactEntryAsEveryEntryCompared_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QString>("text");
    for (const bool sorted : {true, false}) {
        // The texts are near misses of one another: another case, a space before or after, an
        // accent missing, or the same accented letter written as one character or as two. Blank,
        // empty and non-Latin texts are the edges.
        for (const QString& text :
             {QStringLiteral("Anna"), QStringLiteral("anna"), QStringLiteral("ANNA"), QStringLiteral("Ann"),
              QStringLiteral("Anna "), QStringLiteral(" Anna"), QStringLiteral("\u00C9lodie"),
              QStringLiteral("E\u0301lodie"), QStringLiteral("elodie"), QStringLiteral("Zoe"),
              QStringLiteral("Zo\u00EB"), QStringLiteral(" "), QString(), QStringLiteral("\u6771\u4EAC")})
            QTest::addRow("%s %s", sorted ? "sorted" : "unsorted", qPrintable(text)) << sorted << text;
    }
}

// The sorted list finds an entry by halving; whatever collates alike, the answer is the rule's own.
void TestSimpleComboBox::exactEntryAsEveryEntryCompared()
{
    QFETCH(bool, sorted);
    QFETCH(QString, text);
    // Several entries collate alike without being the same string, such as the two spellings of
    // the accented name, and "Anna" is listed twice. Halving may land on any of these neighbours,
    // so the search has to look around the place it finds.
    const QStringList entries{"anna", "Anna", "E\u0301lodie", "Zoë",          "ANNA ", "\u00C9lodie", "Ann",
                              " ",    "zoe",  "Bob",          "\u6771\u4EAC", "Anna",  "elodie\t"};
    makeBox(sorted, entries);
    // ExactMatch gets the plain entries in the order given and serves as the reference, so the
    // expected answers need not be written out per row.
    QCOMPARE(m_box->hasExactEntry(text), ExactMatch(text, entries));
}

QTEST_MAIN(TestSimpleComboBox)
#include "test_simple_combo_box.moc"
