// The delete profile window, driven through its name list and button: what is refused, what is asked,
// which record goes, and the status line.
#include "data/database.h"
#include "profile_test_helpers.h"
#include "profiles/delete_profile_window.h"
#include "support/test_program.h"
#include "support/window_bench.h"
#include "ui/simple_combo_box.h"

#include "app/window_registry.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Driving;

namespace {

// Drives the delete window through its own controls and compares the outcome with exact texts and
// rows. A DeleteWindow stores the given records, opens the form and fills its name list; every
// test except designedWindow then acts through remove(). What follows is read from four places:
// the messages collected by the bench, the rows in the vitacard table, the status label and the
// name list. Messages pile up in one list for as long as the window lives, so their order shows
// which check stopped a run.
const QString kOneRecordOnly =
    QStringLiteral("There is one Record only.\rSo please add some records and delete it");
const QString kQuestion = QStringLiteral("Delete the Record ?");

// Builds a full row in which only name and age vary. The age serves as a tag: two records both
// named "Sam" can still be told apart as "Sam/1" and "Sam/2".
Row profile(const QString& name, const QString& age = QStringLiteral("30"))
{
    return {name,
            age,
            QStringLiteral("1 Road"),
            QStringLiteral("0123"),
            QStringLiteral("a@example.org"),
            QStringLiteral("Female"),
            QStringLiteral("alice")};
}

// Reduces each row to "name/age" and keeps the row order, so one comparison covers which records
// remain and where they stand. A null value prints as "(null)" and cannot pass for an empty text.
QStringList namesOf(const std::vector<Row>& rows)
{
    QStringList names;
    for (const Row& row : rows)
        names << row[0].value_or(QStringLiteral("(null)")) + "/" + row[1].value_or(QStringLiteral("(null)"));
    return names;
}

// The ways to start a deletion. The data table carries them as int, and the test casts them back.
enum class Trigger
{
    Button,
    Enter,
    AltEnter,
    DoubleClick,
};

// One window over its own set of records; the accessors read the current state at every call, so
// they can be used before and after a removal.
struct DeleteWindow
{
    // Must stay declared before the bench, which is built on it: members are destroyed in reverse
    // order, so the bench goes first.
    TestProgram program;
    std::unique_ptr<WindowBench> bench;
    // Obtained from the bench in the constructor and never deleted here.
    Form1* form = nullptr;

    explicit DeleteWindow(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
            program.insertRow("vitacard", row);
        bench = std::make_unique<WindowBench>(program);
        form = bench->show<Form1>(WindowName::Form1);
        // Runs after the rows are inserted, since the list is filled from what is stored at that
        // moment.
        form->FillNameList();
    }
    // Controls are found by object name. findChild returns null for an unknown name, so renaming a
    // control breaks these helpers at run time, not at compile time.
    SimpleComboBox* combo() const { return form->findChild<SimpleComboBox*>("Combo1"); }
    QString status() const { return form->findChild<QLabel*>("Label2")->text(); }
    QStringList& messages() const { return bench->user.messages; }
    // Reads the table itself and not the window's list, so a name that merely vanished from the
    // list does not count as deleted.
    QStringList stored() const { return namesOf(program.rows("vitacard")); }

    // Enters the name and fires one trigger. It checks nothing itself; callers inspect the
    // messages and rows afterwards.
    void remove(const QString& text, Trigger how = Trigger::Button) const
    {
        // A double click picks an existing entry, so nothing is typed on this path and the text
        // has to be one of the listed names.
        if (how == Trigger::DoubleClick) {
            QListView* list = combo()->listView();
            // indexOf compares case-sensitively, so "ANNA" gives the row of that very entry and
            // not of "anna". The position in names() is used directly as the model row, which
            // needs both to share one order.
            const QModelIndex index = list->model()->index(combo()->names().indexOf(text), 0);
            // Item views receive mouse events on their viewport, and visualRect is in viewport
            // coordinates.
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            return;
        }
        retype(combo()->lineEdit(), text);
        if (how == Trigger::Button)
            QTest::mouseClick(form->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        else
            QTest::keyClick(combo()->lineEdit(), Qt::Key_Return,
                            how == Trigger::AltEnter ? Qt::AltModifier : Qt::NoModifier);
    }
};

} // namespace

class TestDeleteProfileWindow : public QObject
{
    Q_OBJECT

private slots:
    void designedWindow();
    void fewerThanTwoRecords_data();
    void fewerThanTwoRecords();
    void namesNotExactlyListedAreRefused_data();
    void namesNotExactlyListedAreRefused();
    void answeringNoDeletesNothing();
    void deletesTheRecordOfThePickedName_data();
    void deletesTheRecordOfThePickedName();
    void downToTheLastRecord();
    void nameDeletedSinceTheListWasFilled();
};

void TestDeleteProfileWindow::designedWindow()
{
    // Inserted out of order and in mixed case: the expected ann, Bob, Cy shows a sort that ignores
    // case, where a plain code-point sort would put ann last.
    DeleteWindow w({profile("Cy"), profile("ann"), profile("Bob")});
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Delete Vitacard"));
    QMdiSubWindow* frame = w.bench->windows.subWindow(WindowName::Form1);
    QVERIFY(!frame->isMaximized());
    QCOMPARE(w.form->size(), QSize(442, 214));
    QCOMPARE(w.form->findChild<QPushButton*>("Command1")->text(), QStringLiteral("Delete"));
    // The label starts as one space, not as an empty text. Later checks for an empty status
    // therefore also prove that a run has cleared it.
    QCOMPARE(w.status(), QStringLiteral(" "));
    QCOMPARE(w.combo()->names(), (QStringList{"ann", "Bob", "Cy"}));
}

void TestDeleteProfileWindow::fewerThanTwoRecords_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
}

void TestDeleteProfileWindow::fewerThanTwoRecords()
{
    QFETCH(int, count);
    std::vector<Row> rows;
    if (count == 1)
        rows.push_back(profile("Ann"));
    DeleteWindow w(rows);
    QVERIFY(activate(w.form));
    // With no records the text is empty, which would also be refused as an unlisted name. Getting
    // only the one-record message shows that the count is checked first.
    w.remove(count == 1 ? "Ann" : "");
    QCOMPARE(w.messages(), QStringList{kOneRecordOnly});
    QCOMPARE(w.stored().size(), count);
    QCOMPARE(w.status(), QString());
}

void TestDeleteProfileWindow::namesNotExactlyListedAreRefused_data()
{
    // Each text is close to a listed name or blank; matching neither trims nor ignores case.
    QTest::addColumn<QString>("text");
    QTest::newRow("single space") << " ";
    QTest::newRow("other capitals") << "ann";
    QTest::newRow("trailing space") << "Ann ";
    QTest::newRow("empty") << "";
}

void TestDeleteProfileWindow::namesNotExactlyListedAreRefused()
{
    QFETCH(QString, text);
    DeleteWindow w({profile("Ann"), profile("Bob")});
    // The focus check below needs an active window, as focusWidget() is null when no widget of the
    // application has the focus.
    QVERIFY(activate(w.form));
    w.remove(text, Trigger::Enter);
    QCOMPARE(w.messages(), QStringList{"No record found."});
    QCOMPARE(QApplication::focusWidget(), w.combo()->lineEdit());
    QCOMPARE(w.stored(), (QStringList{"Ann/30", "Bob/30"}));
}

void TestDeleteProfileWindow::answeringNoDeletesNothing()
{
    DeleteWindow w({profile("Ann"), profile("Bob")});
    QVERIFY(activate(w.form));
    // The answer has to be queued before remove(), because the question is asked during that call.
    // Tests that queue nothing expect the deletion to go through.
    w.bench->user.queueAnswer(false);
    w.remove("Bob");
    QCOMPARE(w.messages(), QStringList{kQuestion});
    QCOMPARE(w.stored(), (QStringList{"Ann/30", "Bob/30"}));
    QCOMPARE(w.status(), QString());
    QCOMPARE(w.combo()->names(), (QStringList{"Ann", "Bob"}));
}

void TestDeleteProfileWindow::deletesTheRecordOfThePickedName_data()
{
    QTest::addColumn<std::vector<Row>>("rows");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<QStringList>("remaining");
    // Kept apart from the remaining rows because the orders differ: rows stay in insertion order
    // while the list is sorted. In the apostrophe case the table holds Ann then ', the list ' then
    // Ann.
    QTest::addColumn<QStringList>("listed");

    const std::vector<Row> plain = {profile("Ann"), profile("Bob"), profile("Cy")};
    QTest::newRow("button") << plain << "Bob" << int(Trigger::Button) << QStringList{"Ann/30", "Cy/30"}
                            << QStringList{"Ann", "Cy"};
    QTest::newRow("enter") << plain << "Cy" << int(Trigger::Enter) << QStringList{"Ann/30", "Bob/30"}
                           << QStringList{"Ann", "Bob"};
    QTest::newRow("alt+enter") << plain << "Ann" << int(Trigger::AltEnter) << QStringList{"Bob/30", "Cy/30"}
                               << QStringList{"Bob", "Cy"};
    QTest::newRow("double click") << plain << "Bob" << int(Trigger::DoubleClick)
                                  << QStringList{"Ann/30", "Cy/30"} << QStringList{"Ann", "Cy"};
    QTest::newRow("apostrophe") << std::vector<Row>{profile("Ann"), profile("O'Brien"), profile("'")}
                                << "O'Brien" << int(Trigger::Button) << QStringList{"Ann/30", "'/30"}
                                << QStringList{"'", "Ann"};
    // Equal names are resolved by position: Sam/1 stands first and goes, Sam/2 stays and keeps the
    // name in the list.
    QTest::newRow("same name, first goes")
        << std::vector<Row>{profile("Sam", "1"), profile("Ann"), profile("Sam", "2")} << "Sam"
        << int(Trigger::Button) << QStringList{"Ann/30", "Sam/2"} << QStringList{"Ann", "Sam"};
    // The record whose name is exactly the one picked goes, wherever it stands.
    const std::vector<Row> cases = {profile("anna", "1"), profile("Anna", "2"), profile("ANNA", "3")};
    QTest::newRow("names differing in case, the exact one goes")
        << cases << "ANNA" << int(Trigger::DoubleClick) << QStringList{"anna/1", "Anna/2"}
        << QStringList{"Anna", "anna"};
    QTest::newRow("names differing in case, the middle one goes")
        << cases << "Anna" << int(Trigger::Button) << QStringList{"anna/1", "ANNA/3"}
        << QStringList{"ANNA", "anna"};
    // The two names differ only in the case of a non-ASCII letter. The capital form stands first,
    // so a search that ignored case would remove the wrong record.
    QTest::newRow("accented capital, the exact one goes")
        << std::vector<Row>{profile(QStringLiteral("\u00c9mile"), "1"),
                            profile(QStringLiteral("\u00e9mile"), "2")}
        << QStringLiteral("\u00e9mile") << int(Trigger::Enter) << QStringList{QStringLiteral("\u00c9mile/1")}
        << QStringList{QStringLiteral("\u00c9mile")};
}

void TestDeleteProfileWindow::deletesTheRecordOfThePickedName()
{
    QFETCH(std::vector<Row>, rows);
    QFETCH(QString, chosen);
    QFETCH(int, trigger);
    QFETCH(QStringList, remaining);
    QFETCH(QStringList, listed);
    DeleteWindow w(rows);
    QVERIFY(activate(w.form));

    w.remove(chosen, Trigger(trigger));

    // Exactly one question and no other message, whichever trigger was used.
    QCOMPARE(w.messages(), QStringList{kQuestion});
    QCOMPARE(w.stored(), remaining);
    QCOMPARE(w.status(), QStringLiteral("The Record deleted!"));
    QCOMPARE(w.combo()->names(), listed);
    QCOMPARE(w.combo()->text(), QString());
}

void TestDeleteProfileWindow::downToTheLastRecord()
{
    DeleteWindow w({profile("Ann"), profile("Bob")});
    QVERIFY(activate(w.form));
    w.remove("Ann");
    QCOMPARE(w.status(), QStringLiteral("The Record deleted!"));
    w.remove("Bob");
    // The first run asks its question with two records stored. The second finds one left and is
    // refused before any question.
    QCOMPARE(w.messages(), (QStringList{kQuestion, kOneRecordOnly}));
    QCOMPARE(w.stored(), QStringList{"Bob/30"});
    // Every run starts by emptying the status line.
    QCOMPARE(w.status(), QString());
}

void TestDeleteProfileWindow::nameDeletedSinceTheListWasFilled()
{
    // Three records are needed: after one is removed behind the window's back, two remain, and the
    // run gets past the check for a single record.
    DeleteWindow w({profile("Ann"), profile("Bob"), profile("Cy")});
    QVERIFY(activate(w.form));
    RecordSet& records = w.bench->db.ProfileRecords();
    records.MoveFirst();
    records.Find("name", QStringLiteral("Bob"));
    // Deletes through the record set and not the window, so the name list still offers Bob.
    records.Delete();

    w.remove("Bob");
    // Bob passes the list check and the question is asked; only the search for the record itself
    // then fails.
    QCOMPARE(w.messages(), (QStringList{kQuestion, "No record found."}));
    QCOMPARE(w.stored(), (QStringList{"Ann/30", "Cy/30"}));
    QCOMPARE(w.status(), QString());
    // The list no longer offers the name.
    QCOMPARE(w.combo()->names(), (QStringList{"Ann", "Cy"}));
}

QTEST_MAIN(TestDeleteProfileWindow)
#include "test_delete_profile_window.moc"
