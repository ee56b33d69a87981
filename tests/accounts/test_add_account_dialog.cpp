// The add account dialog, driven through the real window.
#include "account_window_checks.h"
#include "accounts/add_account_dialog.h"
#include "app/window_registry.h"
#include "support/window_bench.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace AccountChecks;

// Works a real add account dialog by key strokes and mouse clicks, then judges it by the rows left
// in the Login table, the messages collected by the bench and the text still in the boxes. init()
// runs before each test function and each data row, so every run starts from a table holding only
// admin at row 0, and a newly stored account is looked for from row 1 on. The program holds the
// database, the bench holds the windows and the scripted user, and the dialog is reached through
// the bench. Object names such as Text1 and OKButton tie the tests to the dialog's controls.
class TestAddAccountDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void designedWindowWithTheOfferedQuestions();
    void okAtOnceStoresTheAccountOfSpacesThatSignsIn();
    void typedAccountIsStoredWithItsPasswordAndAnswerHashed();
    void emptiedBoxIsIncorrectData_data();
    void emptiedBoxIsIncorrectData();
    void enterAndEscapeDoNothing();
    void cancelUnloads();
    void refusedStoreIsReportedAndLeavesNoRecordBehind();

private:
    QLineEdit* box(const char* name) const { return m_dialog->findChild<QLineEdit*>(QLatin1String(name)); }
    QComboBox* question() const { return m_dialog->findChild<QComboBox*>(QStringLiteral("Combo1")); }
    void clickOk() const
    {
        QTest::mouseClick(m_dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    }

    std::unique_ptr<TestProgram> m_program;
    std::unique_ptr<WindowBench> m_bench;
    // Not owned here. After the dialog is unloaded this no longer points at a window, so
    // cancelUnloads() asks the window set by name instead.
    Dialog* m_dialog = nullptr;
};

void TestAddAccountDialog::init()
{
    m_program = std::make_unique<TestProgram>();
    m_program->addAccount(QStringLiteral("admin"), QStringLiteral("admin-secret"));
    m_bench = std::make_unique<WindowBench>(*m_program);
    m_dialog = m_bench->show<Dialog>(WindowName::Dialog);
    QVERIFY(m_dialog);
    // The Tab test sends its keys to QApplication::focusWidget(), which is null while no window of
    // the program is active.
    Activate(m_dialog);
}

void TestAddAccountDialog::cleanup()
{
    // The bench was built on *m_program, so it has to go first.
    m_bench.reset();
    m_program.reset();
}

void TestAddAccountDialog::designedWindowWithTheOfferedQuestions()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Add User Accounts"));
    const Qt::WindowFlags flags = m_dialog->windowFlags();
    // Window types share bits (Qt::Tool contains those of Qt::Dialog), so the type is masked out
    // and compared whole; testing single bits would let another type through.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool); // kept off the task bar
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(m_dialog->geometry(), QRect(184, 250, 402, 213));
    // Equal limits mean a fixed size: the user cannot resize the window.
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
    QVERIFY(ShowsStars(box("Text2")));

    QComboBox* combo = question();
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->currentText(), QStringLiteral(" "));
    const QStringList offered = {QStringLiteral("What is your favourite site?"),
                                 QStringLiteral("What is your pet's name?"),
                                 QStringLiteral("What is your favourite friend?")};
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    QCOMPARE(entries, offered);

    // The user name first; Tab goes on to OK, Cancel, the question, the password and the answer.
    QCOMPARE(FocusName(), QStringLiteral("Text1"));
    // The sixth Tab lands on Text1 again, which shows that the order is a closed ring.
    for (const char* next : {"OKButton", "CancelButton", "Combo1", "Text2", "Text3", "Text1"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(FocusName(), QLatin1String(next));
    }
}

void TestAddAccountDialog::okAtOnceStoresTheAccountOfSpacesThatSignsIn()
{
    // Nothing is typed first. The dialog loads with one space in its boxes, and a space counts as
    // data, so this click stores a whole account.
    clickOk();
    QCOMPARE(m_bench->user.messages, QStringList());
    const std::vector<Row> rows = m_program->rows(QStringLiteral("Login"));
    QCOMPARE(rows.size(), std::size_t(2));
    QCOMPARE(rows[1][0], Value(QStringLiteral(" ")));
    QCOMPARE(rows[1][2], Value(QStringLiteral(" ")));
    // A stored value can be Null, so it is tested before it is dereferenced.
    QVERIFY(rows[1][1] && PasswordHash::isHash(*rows[1][1]));
    QVERIFY(rows[1][3] && PasswordHash::isHash(*rows[1][3]));
    QVERIFY(PasswordHash::matches(rows[1][3], QStringLiteral(" ")));
    QVERIFY(SignsIn(*m_program, QStringLiteral(" "), QStringLiteral(" ")));
    // The space is part of the password: an empty one is refused, so nothing was trimmed before
    // hashing.
    QVERIFY(!SignsIn(*m_program, QStringLiteral(" "), QString()));

    // The boxes are emptied, the question stays, the dialog stays open for the next account.
    QCOMPARE(box("Text1")->text(), QString());
    QCOMPARE(box("Text2")->text(), QString());
    QCOMPARE(box("Text3")->text(), QString());
    QCOMPARE(question()->currentText(), QStringLiteral(" "));
    QVERIFY(m_bench->windows.isVisible(WindowName::Dialog));

    // At once again: the emptied boxes are missing data.
    clickOk();
    // A space was accepted above, an empty box is not. The list was empty before this click, so
    // the one message comes from it.
    QCOMPARE(m_bench->user.messages, QStringList{QStringLiteral("Incorrect Data!")});
    QCOMPARE(m_program->rows(QStringLiteral("Login")).size(), std::size_t(2));
}

void TestAddAccountDialog::typedAccountIsStoredWithItsPasswordAndAnswerHashed()
{
    // The apostrophes in the name, the password and the question would end an SQL string literal
    // early if these values were pasted into a statement.
    const QString user = QStringLiteral("O'Brien's desk");
    const QString password = QStringLiteral("it's 'quoted' Secret");
    const QString ownQuestion = QStringLiteral("Where's the 'key'?");
    for (int round = 0; round < 2; ++round) { // the same name a second time is stored without comment
        Type(box("Text1"), user);
        Type(box("Text2"), password);
        Type(question(), ownQuestion);
        Type(box("Text3"), QStringLiteral("under the mat"));
        clickOk();
    }
    QCOMPARE(m_bench->user.messages, QStringList());
    const std::vector<Row> rows = m_program->rows(QStringLiteral("Login"));
    // One row for admin and one for each of the two rounds.
    QCOMPARE(rows.size(), std::size_t(3));
    for (std::size_t i : {1, 2}) {
        QCOMPARE(rows[i][0], Value(user));
        QCOMPARE(rows[i][2], Value(ownQuestion));
        // The answer is kept as a hash, like the password.
        QVERIFY(rows[i][3] && PasswordHash::isHash(*rows[i][3]));
        QVERIFY(PasswordHash::matches(rows[i][3], QStringLiteral("under the mat")));
        QVERIFY(!PasswordHash::matches(rows[i][3], QStringLiteral("Under the mat")));
    }
    QVERIFY(rows[1][3] != rows[2][3]); // each with a salt of its own
    QVERIFY(SignsIn(*m_program, user, password));
    // This proves something only because the password has a capital S; an all lower-case one would
    // equal its toLower().
    QVERIFY(!SignsIn(*m_program, user, password.toLower()));
    // The password has 20 characters, so ReadablePassword() does search for it; texts under six
    // are passed over.
    QCOMPARE(ReadablePassword(*m_program, {password}), QString());
    // The question box keeps the last question.
    QCOMPARE(question()->currentText(), ownQuestion);
}

// The value in each row is an object name. The test uses it both to find the control to empty and
// to choose which box is expected to be empty.
void TestAddAccountDialog::emptiedBoxIsIncorrectData_data()
{
    QTest::addColumn<QString>("emptied");
    for (const char* name : {"Text1", "Text2", "Text3", "Combo1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestAddAccountDialog::emptiedBoxIsIncorrectData()
{
    QFETCH(QString, emptied);
    Type(box("Text1"), QStringLiteral("newcomer"));
    Type(box("Text2"), QStringLiteral("password1"));
    Type(question(), QStringLiteral("What is your pet's name?"));
    Type(box("Text3"), QStringLiteral("Rex"));
    // Looked up as a plain QWidget because Combo1 is no QLineEdit and box() would not find it.
    Empty(m_dialog->findChild<QWidget*>(emptied));
    clickOk();

    QCOMPARE(m_bench->user.messages, QStringList{QStringLiteral("Incorrect Data!")});
    QCOMPARE(m_program->rows(QStringLiteral("Login")).size(), std::size_t(1));
    // No box changes.
    QCOMPARE(box("Text1")->text(), emptied == "Text1" ? QString() : QStringLiteral("newcomer"));
    // With "Text2" emptied, this box is empty while the other two keep "newcomer" and "Rex"; with
    // "Combo1" all three keep their text.
    QCOMPARE(box("Text2")->text(), emptied == "Text2" ? QString() : QStringLiteral("password1"));
    QCOMPARE(box("Text3")->text(), emptied == "Text3" ? QString() : QStringLiteral("Rex"));
}

void TestAddAccountDialog::enterAndEscapeDoNothing()
{
    // A Qt dialog by default presses its default button on Return and closes on Escape; in these
    // four controls neither may happen.
    for (const char* name : {"Text1", "Text2", "Text3", "Combo1"}) {
        QWidget* control = m_dialog->findChild<QWidget*>(QLatin1String(name));
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return);
        QTest::keyClick(control, Qt::Key_Escape);
    }
    WindowBench::settle();
    QCOMPARE(m_bench->user.messages, QStringList());
    QCOMPARE(m_program->rows(QStringLiteral("Login")).size(), std::size_t(1));
    QVERIFY(m_bench->windows.isVisible(WindowName::Dialog));
    // A store would have emptied this box; it still holds the space it loaded with.
    QCOMPARE(box("Text1")->text(), QStringLiteral(" "));
}

void TestAddAccountDialog::cancelUnloads()
{
    QTest::mouseClick(m_dialog->findChild<QPushButton*>(QStringLiteral("CancelButton")), Qt::LeftButton);
    WindowBench::settle();
    QVERIFY(!m_bench->windows.isLoaded(WindowName::Dialog));
    QCOMPARE(m_program->rows(QStringLiteral("Login")).size(), std::size_t(1));
}

void TestAddAccountDialog::refusedStoreIsReportedAndLeavesNoRecordBehind()
{
    // The trigger makes SQLite abort each insert with this text, so the failure comes from the
    // database after the dialog has accepted the input.
    ExecBehindTheBack(*m_program, "CREATE TRIGGER refuse BEFORE INSERT ON Login BEGIN "
                                  "SELECT RAISE(ABORT, 'the disk refuses'); END");
    // Only the name and password are typed; the question and answer keep their loaded space, which
    // is enough for OK to go on to the store.
    Type(box("Text1"), QStringLiteral("refused"));
    Type(box("Text2"), QStringLiteral("refused-pw"));
    clickOk();
    QCOMPARE(m_bench->user.messages.size(), 1);
    QVERIFY2(m_bench->user.messages[0].contains(QStringLiteral("the disk refuses")),
             qPrintable(m_bench->user.messages[0]));
    // What was typed stays, so it can be stored again.
    QCOMPARE(box("Text1")->text(), QStringLiteral("refused"));

    // The unfinished record is gone: the next account is stored alone, not together with it.
    ExecBehindTheBack(*m_program, "DROP TRIGGER refuse");
    Type(box("Text1"), QStringLiteral("accepted"));
    Type(box("Text2"), QStringLiteral("accepted-pw"));
    clickOk();
    // Moving to another record is what would write a pending one, so a leftover "refused" record
    // would show up in the counts below.
    m_bench->db.AccountRecords().MoveFirst();
    const std::vector<Row> rows = m_program->rows(QStringLiteral("Login"));
    QCOMPARE(rows.size(), std::size_t(2));
    QCOMPARE(rows[1][0], Value(QStringLiteral("accepted")));
    QVERIFY(SignsIn(*m_program, QStringLiteral("accepted"), QStringLiteral("accepted-pw")));
    // The record set is counted apart from the table: it too must hold just admin and "accepted".
    QCOMPARE(m_bench->db.AccountRecords().RecordCount(), 2);
}

QTEST_MAIN(TestAddAccountDialog)
#include "test_add_account_dialog.moc"
