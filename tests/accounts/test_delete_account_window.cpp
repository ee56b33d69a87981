// The delete account window, driven through the real window.
#include "account_window_checks.h"
#include "accounts/delete_account_window.h"
#include "app/window_registry.h"
#include "support/window_bench.h"
#include "ui/design_helpers.h"
#include "ui/simple_combo_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace AccountChecks;

// Drives the real window with keys and clicks and judges the result by the messages, the beeps,
// the status label and the Login rows left behind. Qt Test calls init() and cleanup() around every
// data row, so each row starts with its own program. A test adds its accounts, calls open() and
// then remove(), in that order, because rows added later are not seen by the record set already
// open. Together the tests fix the order of the command's checks: the number of records, the
// listed name, the question, and last the password.
class TestDeleteAccountWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void designedWindow();
    void deletesOnlyTheNamedAccount_data();
    void deletesOnlyTheNamedAccount();
    void lastAccountIsNeverDeleted_data();
    void lastAccountIsNeverDeleted();
    void wrongPasswordOrNoDeletesNothing_data();
    void wrongPasswordOrNoDeletesNothing();
    void unlistedNameIsNotFound_data();
    void unlistedNameIsNotFound();
    void ofTwoNamesDifferingInCaseTheEarlierIsDeleted();
    void signedInAccountCanBeDeleted();
    void accountGoneFromTheFileIsNotReportedAsDeleted();

private:
    void open();
    // The three lookups below search by object name at each call and need the window that open()
    // has stored in m_window.
    SimpleComboBox* names() const { return m_window->findChild<SimpleComboBox*>(QStringLiteral("Combo1")); }
    QLineEdit* password() const { return m_window->findChild<QLineEdit*>(QStringLiteral("Text1")); }
    QString status() const { return m_window->findChild<QLabel*>(QStringLiteral("Label3"))->text(); }
    // Fills both boxes, then starts the command by Enter in the password box or by a click on the
    // button. The question is asked while this runs, so an answer other than Yes has to be queued
    // before the call. It checks nothing itself; the caller compares the outcome after it returns.
    void remove(const QString& name, const QString& typedPassword, bool byEnter = false)
    {
        Type(names()->lineEdit(), name);
        Type(password(), typedPassword);
        if (byEnter)
            QTest::keyClick(password(), Qt::Key_Return);
        else
            QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        WindowBench::settle();
    }
    // Reads the rows through the program and not through the window, so a stale list in the window
    // cannot hide a wrong deletion. The names come in table order.
    QStringList storedNames() const
    {
        QStringList list;
        // A Null name is written as a visible mark, so that it cannot pass for an empty name in a
        // comparison.
        for (const Row& row : m_program->rows(QStringLiteral("Login")))
            list << row[0].value_or(QStringLiteral("<null>"));
        return list;
    }

    // The bench is built on the program, so it is declared after it and goes first when the
    // members are destroyed.
    std::unique_ptr<TestProgram> m_program;
    std::unique_ptr<WindowBench> m_bench;
    // Not owned here. It is set by open() and means nothing once cleanup() has dropped the bench.
    Form4* m_window = nullptr;
};

void TestDeleteAccountWindow::init()
{
    m_program = std::make_unique<TestProgram>();
}

void TestDeleteAccountWindow::cleanup()
{
    // The bench refers to the program, so it has to go before the program does.
    m_bench.reset();
    m_program.reset();
}

// Builds the bench on the accounts added so far, shows the window, makes it active so that focus
// and keys work, and then fills the name list.
void TestDeleteAccountWindow::open()
{
    m_bench = std::make_unique<WindowBench>(*m_program);
    m_window = m_bench->show<Form4>(WindowName::Form4);
    QVERIFY(m_window);
    Activate(m_window);
    m_window->FillNameList();
}

void TestDeleteAccountWindow::designedWindow()
{
    // Added against the alphabet on purpose: a sorted list would give adam, zoe and fail the
    // comparison below.
    m_program->addAccount(QStringLiteral("zoe"), QStringLiteral("zoe-secret"));
    m_program->addAccount(QStringLiteral("adam"), QStringLiteral("adam-secret"));
    open();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Delete User Account"));
    const Qt::WindowFlags flags = m_window->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window); // in the task bar, resizable
    // A window of fixed size would have equal minimum and maximum sizes.
    QVERIFY(m_window->minimumSize() != m_window->maximumSize());
    QCOMPARE(m_window->size(), QSize(312, 213));
    // The simple style, unsorted: the table's order.
    QVERIFY(!names()->isSorted());
    QCOMPARE(names()->names(), (QStringList{"zoe", "adam"}));
    QCOMPARE(names()->text(), QString());
    QCOMPARE(password()->text(), QString());
    QVERIFY(ShowsStars(password()));
    const auto* hint = m_window->findChild<QLabel*>(QStringLiteral("Label2"));
    QCOMPARE(hint->text().split(u'\n'),
             (QStringList{"If Password protected Account", "please give password"}));
    // The text alone does not prove two visible lines; the label must also ask for at least twice
    // the height of its font.
    QVERIFY(hint->sizeHint().height() >= 2 * hint->fontMetrics().height());
    const auto* statusLine = m_window->findChild<QLabel*>(QStringLiteral("Label3"));
    QCOMPARE(statusLine->palette().color(QPalette::WindowText), QColor(128, 128, 255));

    QCOMPARE(FocusName(), QStringLiteral("Combo1"));
    // Enter in the name box does nothing special.
    Type(names()->lineEdit(), QStringLiteral("zoe"));
    // The typed name is a listed one, so a command started by this key would ask its question. The
    // empty message list shows that none ran.
    QTest::keyClick(names()->lineEdit(), Qt::Key_Return);
    WindowBench::settle();
    QCOMPARE(m_bench->user.messages, QStringList());
    // The key goes to whatever has the focus, so each Tab starts where the last one landed and the
    // order is tested as a chain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("Text1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("Command1"));
}

void TestDeleteAccountWindow::deletesOnlyTheNamedAccount_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<Value>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("button") << "bob" << Value("bob-secret") << "bob-secret" << false;
    QTest::newRow("enter in the password box") << "bob" << Value("bob-secret") << "bob-secret" << true;
    // An apostrophe ends a quoted text in SQL: put unescaped between quotes, this name would stop
    // after the O. The row shows that name and password both survive the trip.
    QTest::newRow("apostrophes") << "O'Hara's" << Value("it's 'hers'") << "it's 'hers'" << false;
    // A Null password counts as empty here, so the empty box matches it. The sign-in window
    // refuses the same pair.
    QTest::newRow("null password, empty box") << "nullpass" << Null << "" << false;
    QTest::newRow("empty password, empty box") << "emptypass" << Value("") << "" << true;
}

void TestDeleteAccountWindow::deletesOnlyTheNamedAccount()
{
    QFETCH(QString, user);
    QFETCH(Value, stored);
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    // The named account stands between two others, so deleting the first or the last record
    // instead would show in the stored names.
    m_program->addAccount(QStringLiteral("admin"), QStringLiteral("admin-secret"));
    m_program->addAccount(user, stored);
    m_program->addAccount(QStringLiteral("zed"), QStringLiteral("zed-secret"));
    open();
    remove(user, typed, byEnter);

    // No answer was queued, and the deletion below relies on the bench then answering Yes.
    QCOMPARE(m_bench->user.messages, QStringList{"Delete the Account ?"});
    QCOMPARE(storedNames(), (QStringList{"admin", "zed"}));
    QCOMPARE(status(), QStringLiteral("The Account deleted!"));
    QCOMPARE(m_bench->user.beeps, 1);
    QCOMPARE(names()->names(), (QStringList{"admin", "zed"}));
    // The password is not kept once its command is done.
    QCOMPARE(password()->text(), QString());
    // Checked by signing in as well: the deleted name is refused, while a neighbour still gets in
    // with its own password.
    QVERIFY(!SignsIn(*m_program, user, typed));
    QVERIFY(SignsIn(*m_program, QStringLiteral("zed"), QStringLiteral("zed-secret")));
}

void TestDeleteAccountWindow::lastAccountIsNeverDeleted_data()
{
    QTest::addColumn<QString>("typedName");
    QTest::newRow("its name") << "solo";
    // The name is unknown, yet the message is the one about the single record, so the count is
    // checked before the name.
    QTest::newRow("not even looked at") << "nobody";
}

void TestDeleteAccountWindow::lastAccountIsNeverDeleted()
{
    QFETCH(QString, typedName);
    m_program->addAccount(QStringLiteral("solo"), QString());
    open();
    remove(typedName, QString());
    QCOMPARE(m_bench->user.messages, QStringList{"There is one Record only.Can't delete!"});
    QCOMPARE(storedNames(), QStringList{"solo"});
    QCOMPARE(status(), QString());
}

void TestDeleteAccountWindow::wrongPasswordOrNoDeletesNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    // Both texts are expected because the question comes before the password check: a wrong
    // password is noticed only after a Yes.
    const QStringList wrong = {"Delete the Account ?", "Incorrect Password"};
    QTest::newRow("wrong") << "bob"
                           << "bob-wrong" << true << wrong;
    QTest::newRow("letter case") << "bob"
                                 << "BOB-SECRET" << true << wrong;
    QTest::newRow("empty for a password") << "bob"
                                          << "" << true << wrong;
    // A Null password matches the empty box and nothing else.
    QTest::newRow("text for a null password") << "nullpass"
                                              << "x" << true << wrong;
    // The password is right, so the answer alone stops the deletion.
    QTest::newRow("answer No") << "bob"
                               << "bob-secret" << false << QStringList{"Delete the Account ?"};
}

void TestDeleteAccountWindow::wrongPasswordOrNoDeletesNothing()
{
    QFETCH(QString, user);
    QFETCH(QString, typed);
    QFETCH(bool, answer);
    QFETCH(QStringList, messages);
    // Both accounts exist for every row; with only one, the single record message would come first
    // and the password would never be reached.
    m_program->addAccount(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    m_program->addAccount(QStringLiteral("nullpass"), Null);
    open();
    m_bench->user.queueAnswer(answer);
    remove(user, typed);
    QCOMPARE(m_bench->user.messages, messages);
    QCOMPARE(storedNames(), (QStringList{"bob", "nullpass"}));
    QCOMPARE(status(), QString());
    QCOMPARE(m_bench->user.beeps, 0);
}

void TestDeleteAccountWindow::unlistedNameIsNotFound_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("unknown") << "nobody";
    QTest::newRow("letter case") << "BOB";
    QTest::newRow("leading space") << " bob";
    // An empty name is treated like an unknown one, with the same message.
    QTest::newRow("empty") << "";
}

void TestDeleteAccountWindow::unlistedNameIsNotFound()
{
    QFETCH(QString, typed);
    // Two accounts get past the single record check. Their empty passwords match the empty box, so
    // only the name can stop the command.
    m_program->addAccount(QStringLiteral("bob"), QString());
    m_program->addAccount(QStringLiteral("admin"), QString());
    open();
    remove(typed, QString());
    QCOMPARE(m_bench->user.messages, QStringList{"No User found."});
    QCOMPARE(FocusName(), QStringLiteral("Combo1"));
    QCOMPARE(storedNames(), (QStringList{"bob", "admin"}));
}

// The name has to be listed in exactly the typed case, but the record is then picked without
// regard to case. Typed ANNA passes the list check, and the first record that fits is Anna. So
// second-anna is refused, and first-anna deletes Anna while ANNA stays.
void TestDeleteAccountWindow::ofTwoNamesDifferingInCaseTheEarlierIsDeleted()
{
    m_program->addAccount(QStringLiteral("Anna"), QStringLiteral("first-anna"));
    m_program->addAccount(QStringLiteral("ANNA"), QStringLiteral("second-anna"));
    open();
    remove(QStringLiteral("ANNA"), QStringLiteral("second-anna"));
    QCOMPARE(m_bench->user.messages.last(), QStringLiteral("Incorrect Password"));
    QCOMPARE(storedNames(), (QStringList{"Anna", "ANNA"}));

    m_program->addAccount(QStringLiteral("third"), QString()); // not seen by the open record set
    remove(QStringLiteral("ANNA"), QStringLiteral("first-anna"));
    QCOMPARE(status(), QStringLiteral("The Account deleted!"));
    QCOMPARE(storedNames(), (QStringList{"ANNA", "third"}));
}

void TestDeleteAccountWindow::signedInAccountCanBeDeleted()
{
    m_program->addAccount(QStringLiteral("me"), QStringLiteral("my-secret"));
    m_program->addAccount(QStringLiteral("other"), QStringLiteral("other-secret"));
    open();
    // Set by hand, since nobody signs in during this test. The deletion must neither be blocked by
    // it nor change it.
    m_bench->db.CurrentUser = QStringLiteral("me");
    remove(QStringLiteral("me"), QStringLiteral("my-secret"));
    QCOMPARE(storedNames(), QStringList{"other"});
    QCOMPARE(m_bench->db.CurrentUser, QStringLiteral("me"));

    // Now the last account.
    m_bench->user.messages.clear();
    // The first deletion left one record, so the same open window must now refuse: the count is
    // not the one from when it was opened.
    remove(QStringLiteral("other"), QStringLiteral("other-secret"));
    QCOMPARE(m_bench->user.messages, QStringList{"There is one Record only.Can't delete!"});
    QCOMPARE(storedNames(), QStringList{"other"});
}

void TestDeleteAccountWindow::accountGoneFromTheFileIsNotReportedAsDeleted()
{
    m_program->addAccount(QStringLiteral("admin"), QString());
    m_program->addAccount(QStringLiteral("bob"), QString());
    m_program->addAccount(QStringLiteral("carol"), QString());
    open();
    // The row goes after open(), so the window still lists bob. The name check passes and the
    // question is asked, and only the deletion itself finds nothing.
    ExecBehindTheBack(*m_program, "DELETE FROM Login WHERE User = 'bob'");
    remove(QStringLiteral("bob"), QString());
    QVERIFY(!m_bench->user.messages.isEmpty());
    // Only the first message is fixed; the test leaves open what follows it, as long as neither
    // the success text nor a beep appears.
    QCOMPARE(m_bench->user.messages.first(), QStringLiteral("Delete the Account ?"));
    QVERIFY(status() != QStringLiteral("The Account deleted!"));
    QCOMPARE(m_bench->user.beeps, 0);
    QCOMPARE(storedNames(), (QStringList{"admin", "carol"}));
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDeleteAccountWindow)
#include "test_delete_account_window.moc"
