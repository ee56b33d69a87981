// The sign-in window: the name check against the hidden list, the password check against the stored hash,
// the three messages, Enter, Escape, the close button and the label colour rule.
#include "accounts/sign_in_window.h"
#include "app/shell_test_helpers.h"
#include "app/window_registry.h"
#include "support/test_program.h"
#include "support/window_bench.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace {

using Account = std::pair<QString, Value>;
// The texts are compared character for character, spacing included, so a change of wording in the
// window has to be made here too.
const QString NoUser = QStringLiteral("No user Found!");
const QString WrongPassword = QStringLiteral("Password is not correct!");
const QString FewRecords =
    QStringLiteral("There is one or nothing record to delete.Therefore Add some Records");

// A program with the given accounts and profiles, and the sign-in window shown.
struct SignIn
{
    // Accounts and profiles go in before the window is shown, because the name box is filled when
    // the window loads. Two profiles is the smallest number that brings no message about few
    // records, so tests that don't care about profiles can leave the default.
    SignIn(const QList<Account>& accounts, int profiles = 2)
    {
        for (const auto& [user, password] : accounts)
            program.addAccount(user, password);
        for (int i = 0; i < profiles; ++i)
            program.addProfile(QStringLiteral("Person %1").arg(i + 1));
        bench = std::make_unique<WindowBench>(program);
        login = bench->show<frmLogin>(WindowName::frmLogin);
    }
    // Replaces the content of both boxes and clicks Login. The outcome is left to the caller, so
    // one window can take several attempts in a row.
    void attempt(const QString& name, const QString& password)
    {
        Retype(login->TxtUserName->lineEdit(), name);
        Retype(login->txtPassword, password);
        QTest::mouseClick(login->CmdOK, Qt::LeftButton);
        WindowBench::settle();
    }
    // Returns the items of the drop-down list, not the text typed into the box.
    QStringList entries() const
    {
        QStringList names;
        for (int i = 0; i < login->TxtUserName->count(); ++i)
            names.append(login->TxtUserName->itemText(i));
        return names;
    }

    // Declared before the bench that is built on it, so it is destroyed after it.
    TestProgram program;
    std::unique_ptr<WindowBench> bench;
    // Not owned. Once the window has been unloaded and the events have run, it is deleted and this
    // pointer must not be used.
    frmLogin* login = nullptr;
};

} // namespace

// Most of these tests build a SignIn, make one or more attempts and compare the recorded messages,
// the visible windows and CurrentUser. Those that need special rows or no accounts build the
// program and the bench themselves. There is no init() or cleanup(): the objects are local, so
// each test and each data row starts afresh and cleans up when it returns.
class TestSignInWindow : public QObject
{
    Q_OBJECT

private slots:
    void loadFillsTheNameBox();
    void attempts_data();
    void attempts();
    void profileCountDecidesTheMessageNotTheMainWindow_data();
    void profileCountDecidesTheMessageNotTheMainWindow();
    void currentUserFollowsTheNameCheck();
    void hiddenListIsRefilledAtEveryAttempt();
    void enterInThePasswordBoxSignsIn();
    void furtherPressesDuringOrAfterASignInDoNothing_data();
    void furtherPressesDuringOrAfterASignInDoNothing();
    void escapeEndsTheProgram();
    void closeButtonEndsButUnloadDoesNot();
    void labelColourRule();
    void passwordBoxSelectsAllOnFocus_data();
    void passwordBoxSelectsAllOnFocus();
};

void TestSignInWindow::loadFillsTheNameBox()
{
    TestProgram program;
    program.addAccount(QStringLiteral("zoe"), QStringLiteral("a"));
    // Inserted as a raw row, to store a Null name. It and the empty name in the next row must be
    // left out of the list.
    program.insertRow(QStringLiteral("Login"),
                      {std::nullopt, QStringLiteral("x"), std::nullopt, std::nullopt});
    program.insertRow(QStringLiteral("Login"), {QString(), QStringLiteral("x"), std::nullopt, std::nullopt});
    program.addAccount(QStringLiteral(" "), QStringLiteral("b"));
    program.addAccount(QStringLiteral("adam"), QStringLiteral("c"));
    WindowBench bench(program);
    auto* login = bench.show<frmLogin>(WindowName::frmLogin);

    QCOMPARE(login->windowTitle(), QStringLiteral("Login"));
    QCOMPARE(login->size(), QSize(282, 143));
    QVERIFY(login->TxtUserName->isEditable());
    // Five rows give three entries: the Null and the empty name drop out, while the single space
    // counts as a name.
    QCOMPARE(login->TxtUserName->count(), 3);
    QCOMPARE(login->TxtUserName->itemText(0), QStringLiteral("zoe")); // record order, not sorted
    QCOMPARE(login->TxtUserName->itemText(1), QStringLiteral(" "));
    QCOMPARE(login->TxtUserName->itemText(2), QStringLiteral("adam"));
    // The first record is already chosen after loading. Tests that type only a password rely on
    // this.
    QCOMPARE(login->TxtUserName->currentText(), QStringLiteral("zoe"));
    QCOMPARE(login->txtPassword->echoMode(), QLineEdit::Password);
    QVERIFY(login->List1->isHidden());
    QCOMPARE(login->Timer1->interval(), 777);
    QVERIFY(login->Timer1->isActive());

    // Tab order: name, password, Login, Cancel.
    QVERIFY(Activate(login));
    QCOMPARE(QApplication::focusWidget(), login->TxtUserName);
    // Each Tab is sent to the widget that has the focus, so a wrong stop anywhere breaks the
    // chain. The casts give the three different types one common pointer type for the list.
    for (QWidget* next : {static_cast<QWidget*>(login->txtPassword), static_cast<QWidget*>(login->CmdOK),
                          static_cast<QWidget*>(login->cmdCancel)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    // With no account of a name, both lists stay empty and so does the name box.
    TestProgram empty;
    WindowBench emptyBench(empty);
    auto* none = emptyBench.show<frmLogin>(WindowName::frmLogin);
    QCOMPARE(none->TxtUserName->count(), 0);
    QCOMPARE(none->TxtUserName->currentText(), QString());
    QTest::mouseClick(none->CmdOK, Qt::LeftButton);
    // An empty name box against an empty list is an unknown name, not a match of nothing with
    // nothing.
    QCOMPARE(emptyBench.user.messages, QStringList{NoUser});
}

void TestSignInWindow::passwordBoxSelectsAllOnFocus_data()
{
    // The two ways are tested apart because a mouse click normally places the cursor and drops a
    // selection, which Tab does not.
    QTest::addColumn<bool>("byClick");
    QTest::newRow("Tab") << false;
    QTest::newRow("click") << true;
}

// However the password box takes the focus, its whole content is selected: the next key replaces it.
void TestSignInWindow::passwordBoxSelectsAllOnFocus()
{
    QFETCH(bool, byClick);
    TestProgram program;
    program.addAccount(QStringLiteral("zoe"), QStringLiteral("a"));
    WindowBench bench(program);
    auto* login = bench.show<frmLogin>(WindowName::frmLogin);
    QVERIFY(Activate(login));
    QTest::keyClicks(login->TxtUserName, QString()); // the name box has the focus
    login->txtPassword->setText(QStringLiteral("wrong one"));
    if (byClick) {
        // The point lies near the left edge, at half height, so the click lands in the text and
        // would by itself leave only a cursor there.
        QTest::mouseClick(login->txtPassword, Qt::LeftButton, {},
                          QPoint(6, login->txtPassword->height() / 2));
    } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The events have to run before the selection is read, so that what is checked is the final
    // state and not one that a later event undoes.
    WindowBench::settle();
    QCOMPARE(QApplication::focusWidget(), login->txtPassword);
    QCOMPARE(login->txtPassword->selectedText(), QStringLiteral("wrong one"));
    // One key must replace all nine characters. Without the selection the box would hold the old
    // text with an a added.
    QTest::keyClicks(login->txtPassword, QStringLiteral("a"));
    QCOMPARE(login->txtPassword->text(), QStringLiteral("a"));
}

// Each row gives the stored accounts, what is typed and the one message expected. The name must
// match a listed one exactly, in case and in spaces, before the password counts at all.
void TestSignInWindow::attempts_data()
{
    QTest::addColumn<QList<Account>>("accounts");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: signed in
    const QList<Account> alice = {{"alice", QString("Secret")}};
    QTest::newRow("right name and password") << alice << "alice"
                                             << "Secret"
                                             << "";
    QTest::newRow("unknown name") << alice << "bob"
                                  << "Secret" << NoUser;
    QTest::newRow("name in other case") << alice << "Alice"
                                        << "Secret" << NoUser;
    QTest::newRow("leading space") << alice << " alice"
                                   << "Secret" << NoUser;
    QTest::newRow("trailing space") << alice << "alice "
                                    << "Secret" << NoUser;
    QTest::newRow("empty name") << alice << ""
                                << "Secret" << NoUser;
    QTest::newRow("wrong password") << alice << "alice"
                                    << "secret" << WrongPassword;
    QTest::newRow("password with a space more") << alice << "alice"
                                                << "Secret " << WrongPassword;
    // A Null password never matches, not even an empty box, whereas a stored empty password in the
    // next row does. The two must not be merged into one case.
    QTest::newRow("Null password, empty box") << QList<Account>{{"nul", std::nullopt}} << "nul"
                                              << "" << WrongPassword;
    QTest::newRow("empty password, empty box") << QList<Account>{{"open", QString("")}} << "open"
                                               << ""
                                               << "";
    QTest::newRow("empty password, typed box") << QList<Account>{{"open", QString("")}} << "open"
                                               << "x" << WrongPassword;
    // Quotes and the percent sign have a meaning in SQL text and patterns. These names must be
    // found as plain characters.
    QTest::newRow("quote in the name") << QList<Account>{{"o'brien", QString("pw")}} << "o'brien"
                                       << "pw"
                                       << "";
    QTest::newRow("quotes and percent") << QList<Account>{{"a''b%'", QString("pw")}} << "a''b%'"
                                        << "pw"
                                        << "";
    // Either spelling is in the list, so both pass the name check, but the password is compared
    // with that of the earlier record. Typed sam with first signs in; typed sam with second is
    // refused, though that is the password stored beside sam.
    const QList<Account> twins = {{"Sam", QString("first")}, {"sam", QString("second")}};
    QTest::newRow("twins: earlier password, earlier name") << twins << "Sam"
                                                           << "first"
                                                           << "";
    QTest::newRow("twins: earlier password, later name") << twins << "sam"
                                                         << "first"
                                                         << "";
    QTest::newRow("twins: later password, later name") << twins << "sam"
                                                       << "second" << WrongPassword;
    QTest::newRow("twins: later password, earlier name") << twins << "Sam"
                                                         << "second" << WrongPassword;
}

void TestSignInWindow::attempts()
{
    QFETCH(QList<Account>, accounts);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    SignIn s(accounts);
    s.attempt(name, password);

    // The empty message column stands for success, and the checks below all follow from this one
    // value.
    const bool signedIn = message.isEmpty();
    QCOMPARE(s.bench->user.messages, signedIn ? QStringList() : QStringList{message});
    // Exactly one of the two windows is visible afterwards: the main window after success, the
    // sign-in window after a refusal.
    QCOMPARE(s.bench->windows.isVisible(WindowName::MDIForm1), signedIn);
    QCOMPARE(s.login->isVisible(), !signedIn);
    // Success only hides the window and does not unload it, so its boxes can still be read below
    // and it can be shown again.
    QVERIFY(s.bench->windows.isLoaded(WindowName::frmLogin));
    // A refused attempt leaves both boxes as they were; a successful one empties the password box of the
    // window it hides.
    QCOMPARE(s.login->TxtUserName->currentText(), name);
    QCOMPARE(s.login->txtPassword->text(), signedIn ? QString() : password);
    // Neither a refusal nor the hiding of the window may end the program.
    QCOMPARE(s.bench->user.processEnds, 0);
}

void TestSignInWindow::profileCountDecidesTheMessageNotTheMainWindow_data()
{
    QTest::addColumn<int>("profiles");
    QTest::addColumn<bool>("message");
    QTest::newRow("none") << 0 << true;
    // One profile is still too few; the message stops at two.
    QTest::newRow("one") << 1 << true;
    QTest::newRow("two") << 2 << false;
}

void TestSignInWindow::profileCountDecidesTheMessageNotTheMainWindow()
{
    QFETCH(int, profiles);
    QFETCH(bool, message);
    SignIn s({{"alice", QString("pw")}}, profiles);
    // Opened beforehand, so that its closing by the sign-in can be seen at the end.
    s.bench->windows.show(WindowName::Form3);
    s.attempt(QStringLiteral("alice"), QStringLiteral("pw"));

    QCOMPARE(s.bench->user.messages, message ? QStringList{FewRecords} : QStringList());
    // The main window opens all the same, so that records can be added; the add window has closed.
    QVERIFY(s.bench->windows.isVisible(WindowName::MDIForm1));
    QVERIFY(!s.bench->windows.isLoaded(WindowName::Form3));
    QVERIFY(!s.login->isVisible());
}

// CurrentUser is set as soon as the name is found, before the password is checked. An unknown name
// leaves before in place, bob with a wrong password already changes it to bob, and alice then
// replaces that. So its value alone does not prove that someone has signed in.
void TestSignInWindow::currentUserFollowsTheNameCheck()
{
    SignIn s({{"alice", QString("pw")}, {"bob", QString("pw2")}});
    s.bench->db.CurrentUser = QStringLiteral("before");
    s.attempt(QStringLiteral("nobody"), QStringLiteral("pw"));
    QCOMPARE(s.bench->db.CurrentUser, QStringLiteral("before"));
    s.attempt(QStringLiteral("bob"), QStringLiteral("wrong"));
    QCOMPARE(s.bench->db.CurrentUser, QStringLiteral("bob"));
    s.attempt(QStringLiteral("alice"), QStringLiteral("pw"));
    QCOMPARE(s.bench->db.CurrentUser, QStringLiteral("alice"));
    // The third attempt adds nothing, so the two messages belong to the first two attempts, in
    // order.
    QCOMPARE(s.bench->user.messages, (QStringList{NoUser, WrongPassword}));
    QVERIFY(s.bench->windows.isVisible(WindowName::MDIForm1));
}

void TestSignInWindow::hiddenListIsRefilledAtEveryAttempt()
{
    SignIn s({{"alice", QString("pw")}});
    // The first attempt shows that carol is unknown so far; without it the later success would
    // prove nothing about refilling.
    s.attempt(QStringLiteral("carol"), QString());
    QCOMPARE(s.bench->user.messages, QStringList{NoUser});

    // An account added since the window loaded counts at the next attempt, though the name box's own list
    // is not refilled.
    RecordSet& accounts = s.bench->db.AccountRecords();
    // The row goes in through the record set of the bench's own database while the window stays
    // open. AddNew() starts the row and Update() stores it, so the fields have to be set between
    // the two.
    accounts.AddNew();
    accounts.SetField(QStringLiteral("User"), QStringLiteral("carol"));
    // Empty and not Null, because the attempt below leaves the password box empty and a Null
    // password would be refused.
    accounts.SetField(QStringLiteral("Pass"), QString());
    accounts.Update();
    s.attempt(QStringLiteral("carol"), QString());
    // Still the one message from the first attempt: the second brought none.
    QCOMPARE(s.bench->user.messages, QStringList{NoUser});
    QVERIFY(s.bench->windows.isVisible(WindowName::MDIForm1));
    QCOMPARE(s.entries(), QStringList{QStringLiteral("alice")});
    // The hidden list is filled for the check only and holds nothing once the sign-in is done.
    QCOMPARE(s.login->List1->count(), 0);
}

void TestSignInWindow::enterInThePasswordBoxSignsIn()
{
    SignIn s({{"alice", QString("pw")}});
    QVERIFY(Activate(s.login));
    // Enter in the name box runs nothing.
    QTest::keyClick(s.login->TxtUserName->lineEdit(), Qt::Key_Return);
    // The password box is empty while the stored password is pw, so an attempt started by this key
    // would have brought the wrong password message.
    QVERIFY(s.bench->user.messages.isEmpty());
    QVERIFY(s.login->isVisible());

    // Only the password is typed; the name is alice, chosen when the window loaded.
    QTest::keyClicks(s.login->txtPassword, QStringLiteral("pw"));
    QTest::keyClick(s.login->txtPassword, Qt::Key_Return);
    QVERIFY(s.bench->user.messages.isEmpty());
    QVERIFY(s.bench->windows.isVisible(WindowName::MDIForm1));
    QCOMPARE(s.bench->db.CurrentUser, QStringLiteral("alice"));
}

void TestSignInWindow::furtherPressesDuringOrAfterASignInDoNothing_data()
{
    QTest::addColumn<int>("profiles");
    QTest::addColumn<bool>("duringTheMessage");
    QTest::addColumn<QStringList>("messages");
    // Two profiles bring no message, so the second press comes after the sign-in is done. One
    // profile brings the message, which gives the last row a moment to press during it.
    QTest::newRow("Enter twice") << 2 << false << QStringList();
    QTest::newRow("Enter twice, few records") << 1 << false << QStringList{FewRecords};
    QTest::newRow("Enter again while the message shows") << 1 << true << QStringList{FewRecords};
}

// A second Enter or click on Login arriving while the sign-in runs (a message is open) or after it is done
// (the window is hiding) finds the password box emptied: it must not run a second attempt.
void TestSignInWindow::furtherPressesDuringOrAfterASignInDoNothing()
{
    QFETCH(int, profiles);
    QFETCH(bool, duringTheMessage);
    QFETCH(QStringList, messages);
    SignIn s({{"alice", QString("pw")}}, profiles);
    QVERIFY(Activate(s.login));
    // The hook runs while the message is open, which is the only way to press keys inside a
    // sign-in that has not yet returned.
    if (duringTheMessage)
        s.bench->user.whileShown = [&](const QString&) {
            // Cleared first, so that a message brought by the presses below would not call the
            // hook again and again. Such a message would still be recorded and fail the
            // comparison.
            s.bench->user.whileShown = nullptr;
            QTest::keyClick(s.login->txtPassword, Qt::Key_Return);
            s.login->CmdOK->click();
        };
    QTest::keyClicks(s.login->txtPassword, QStringLiteral("pw"));
    QTest::keyClick(s.login->txtPassword, Qt::Key_Return);
    QTest::keyClick(s.login->txtPassword, Qt::Key_Return);
    // click() calls the button directly and does not need it to be visible, so the press arrives
    // even though the window has been hidden.
    s.login->CmdOK->click();
    WindowBench::settle();
    // A second attempt would find the emptied password box and add the wrong password message, so
    // an unchanged list proves that it never ran.
    QCOMPARE(s.bench->user.messages, messages);
    QVERIFY(s.bench->windows.isVisible(WindowName::MDIForm1));
    QCOMPARE(s.bench->db.CurrentUser, QStringLiteral("alice"));

    // Shown again (Switch User), the window takes a new sign-in.
    s.bench->windows.show(WindowName::frmLogin);
    WindowBench::settle();
    QVERIFY(Activate(s.login));
    QTest::keyClicks(s.login->txtPassword, QStringLiteral("wrong"));
    QTest::keyClick(s.login->txtPassword, Qt::Key_Return);
    // Appends to the local copy of the row's list: the earlier messages must still be there,
    // followed by exactly one new one.
    QCOMPARE(s.bench->user.messages, messages << WrongPassword);
}

void TestSignInWindow::escapeEndsTheProgram()
{
    // Escape has to work from either box, and since it ends the program each round needs a new
    // one.
    for (const bool fromPassword : {false, true}) {
        SignIn s({{"alice", QString("pw")}});
        // Two more windows are opened, because Escape has to unload these as well and not only the
        // window that has the focus.
        s.bench->windows.show(WindowName::frmSplash1);
        s.bench->windows.show(WindowName::Dialog);
        QVERIFY(Activate(s.login));
        QWidget* focus = fromPassword ? static_cast<QWidget*>(s.login->txtPassword) : s.login->TxtUserName;
        focus->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Read before the unloaded window is deleted.
        QVERIFY(!s.login->LoginSucceeded);
        WindowBench::settle();

        // One end is counted, not two: unloading the windows must not end the program a second
        // time.
        QCOMPARE(s.bench->user.processEnds, 1);
        QVERIFY(!s.bench->db.isOpen());
        for (const QString& name : {WindowName::frmLogin, WindowName::frmSplash1, WindowName::Dialog})
            QVERIFY2(!s.bench->windows.isLoaded(name), qPrintable(name));
    }
}

// The user's close button ends the program and closes the database. Unloading the same window from
// code does neither, so other code can drop it while the program goes on. Each case has its own
// block, so the first program is gone before the second is built.
void TestSignInWindow::closeButtonEndsButUnloadDoesNot()
{
    {
        SignIn s({{"alice", QString("pw")}});
        PressCloseButton(s.login);
        WindowBench::settle();
        QCOMPARE(s.bench->user.processEnds, 1);
        QVERIFY(!s.bench->db.isOpen());
        QVERIFY(!s.bench->windows.isLoaded(WindowName::frmLogin));
    }
    {
        SignIn s({{"alice", QString("pw")}});
        // The window is gone as in the first case, so only the number of ends and the open
        // database tell the two apart.
        s.bench->windows.unload(WindowName::frmLogin);
        WindowBench::settle();
        QCOMPARE(s.bench->user.processEnds, 0);
        QVERIFY(s.bench->db.isOpen());
        QVERIFY(!s.bench->windows.isLoaded(WindowName::frmLogin));
    }
}

// A move over the label makes it blue, and a move over the bare window makes it red, except before
// the pointer has been over the label. The steps below run through both changes twice.
void TestSignInWindow::labelColourRule()
{
    SignIn s({{"alice", QString("pw")}});
    QLabel* label = s.login->Label1;
    QCOMPARE(label->text(), QStringLiteral("www.tavrel.example"));
    const QColor blue(128, 128, 255);
    const QColor red(255, 0, 0);
    // Reads the palette at each call, so every comparison sees the colour after the latest move.
    auto colour = [&] { return label->palette().color(QPalette::WindowText); };
    // A point near the bottom left corner. The check below makes sure no control covers it, as the
    // move would then reach that control and not the window.
    const QPoint background(2, s.login->height() - 3);
    QVERIFY(!s.login->childAt(background));

    // The pointer moves as the window system reports it, so that each move reaches the widget under it.
    QWindow* window = s.login->windowHandle();
    // The move is given to the top-level window, so a point inside a control is first converted to
    // the coordinates of the sign-in window.
    auto moveOver = [&](QWidget* widget, QPoint at) { QTest::mouseMove(window, widget->mapTo(s.login, at)); };
    QCOMPARE(colour(), blue);
    moveOver(s.login, background);
    QCOMPARE(colour(), blue); // the current x position is still 0
    moveOver(label, QPoint(5, 5));
    QCOMPARE(colour(), blue);
    moveOver(s.login, background);
    // The same point as before, but now it turns the label red, because the pointer has been over
    // the label in between.
    QCOMPARE(colour(), red);
    moveOver(label, QPoint(6, 6));
    QCOMPARE(colour(), blue);
    // A move over another control is not a move over the window.
    moveOver(s.login->CmdOK, QPoint(3, 3));
    QCOMPARE(colour(), blue);
    moveOver(s.login, background + QPoint(1, 0));
    QCOMPARE(colour(), red);
}

// The tests need a real QApplication for windows, focus and palettes, and this macro creates it
// before running them.
QTEST_MAIN(TestSignInWindow)
#include "test_sign_in_window.moc"
