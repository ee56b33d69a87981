// The change password dialog, driven through the real window.
#include "account_window_checks.h"
#include "accounts/change_password_dialog.h"
#include "accounts/delete_account_window.h"
#include "app/window_registry.h"
#include "support/window_bench.h"
#include "ui/simple_combo_box.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace AccountChecks;

namespace {
// A user seam that reads the stored passwords at the moment each message appears.
class StoreProbe : public ScriptedInteraction
{
public:
    // Keeps a reference, so the program must outlive the probe.
    explicit StoreProbe(const TestProgram& program) : m_program(program) {}
    void report(const QString& text) override
    {
        // Runs while the dialog is still inside its report() call, so the snapshot shows what was
        // stored before the user could dismiss the message. ask() is not overridden and takes no
        // snapshot; compare the last entries of the two lists, not equal indexes.
        ScriptedInteraction::report(text);
        passwordsAtMessage.push_back(m_program.rows(QStringLiteral("Login")));
    }
    // Indexed by report, then row, then column; column 0 is the name and column 1 the password.
    std::vector<std::vector<Row>> passwordsAtMessage;

private:
    const TestProgram& m_program;
};
} // namespace

// Checks the dialog by the messages shown and the Login rows before and after a change. init()
// only fills the table; the window is opened by each test itself, because one test must add
// accounts before the name list is filled and another makes the dialog with its own user seam. The
// usual order is open(), a copy of the rows, change(), then the comparisons.
class TestChangePasswordDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loadsEmptyWithTheDesignedControls();
    void activationShowsTheFirstName();
    void changedPasswordSignsInAndTheOldIsRefused_data();
    void changedPasswordSignsInAndTheOldIsRefused();
    void newPasswordIsStoredBeforeItsMessage();
    void wrongOldPasswordChangesNothing_data();
    void wrongOldPasswordChangesNothing();
    void answeringNoChangesNothing();
    void unlistedNameIsNotFound_data();
    void unlistedNameIsNotFound();
    void ofTwoNamesDifferingInCaseTheEarlierIsChanged();
    void accountDeletedSinceTheListWasFilledIsNotFound_data();
    void accountDeletedSinceTheListWasFilledIsNotFound();
    void changeRefusedByTheDatabaseIsNotReportedAsDone();

private:
    void open();
    QLineEdit* box(const char* name) const { return m_dialog->findChild<QLineEdit*>(QLatin1String(name)); }
    QComboBox* names() const { return m_dialog->findChild<QComboBox*>(QStringLiteral("Combo1")); }
    // Goes the whole way through the dialog, including its confirmation question. The scripted
    // user agrees unless a test has queued another answer beforehand.
    void change(const QString& name, const QString& oldPassword, const QString& newPassword)
    {
        Type(names(), name);
        Type(box("Text1"), oldPassword);
        Type(box("Text2"), newPassword);
        QTest::mouseClick(m_dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
        WindowBench::settle();
    }
    QStringList entries() const
    {
        QStringList list;
        for (int i = 0; i < names()->count(); ++i)
            list << names()->itemText(i);
        return list;
    }

    std::unique_ptr<TestProgram> m_program;
    std::unique_ptr<WindowBench> m_bench;
    // Not owned here. It normally points at the window made through the bench;
    // newPasswordIsStoredBeforeItsMessage() points it at a local dialog for a while.
    Dialog1* m_dialog = nullptr;
};

void TestChangePasswordDialog::init()
{
    // The order of these accounts matters, as tests index the rows by it: admin is 0, bob 1,
    // O'Hara 2, nullpass 3 and emptypass 4. The last two are the two ways of having no password,
    // Null and an empty text.
    m_program = std::make_unique<TestProgram>();
    m_program->addAccount(QStringLiteral("admin"), QStringLiteral("admin-secret"));
    m_program->addAccount(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    m_program->addAccount(QStringLiteral("O'Hara"), QStringLiteral("it's mine"));
    m_program->addAccount(QStringLiteral("nullpass"), Null);
    m_program->addAccount(QStringLiteral("emptypass"), QString());
}

void TestChangePasswordDialog::cleanup()
{
    // The bench refers to the program and is dropped before it.
    m_bench.reset();
    m_program.reset();
}

// As the main window opens it: show, then fill the name list.
void TestChangePasswordDialog::open()
{
    m_bench = std::make_unique<WindowBench>(*m_program);
    m_dialog = m_bench->show<Dialog1>(WindowName::Dialog1);
    QVERIFY(m_dialog);
    Activate(m_dialog);
    // Filling the list chooses no name: the box is still empty afterwards, as
    // loadsEmptyWithTheDesignedControls() checks.
    m_dialog->FillNameList();
}

void TestChangePasswordDialog::loadsEmptyWithTheDesignedControls()
{
    open();
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Change Password"));
    QCOMPARE(m_dialog->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QCOMPARE(m_dialog->geometry(), QRect(184, 250, 402, 213));
    QCOMPARE(names()->currentText(), QString());
    // The names stand in table order, not sorted: nullpass comes before emptypass.
    QCOMPARE(entries(), (QStringList{"admin", "bob", "O'Hara", "nullpass", "emptypass"}));
    QCOMPARE(box("Text1")->text(), QString());
    QCOMPARE(box("Text2")->text(), QString());
    QVERIFY(ShowsStars(box("Text1")));
    QVERIFY(ShowsStars(box("Text2")));
    QCOMPARE(m_dialog->findChild<QLabel*>(QStringLiteral("Label4"))->text(),
             QStringLiteral("www.tavrel.example"));

    QCOMPARE(FocusName(), QStringLiteral("Combo1"));
    for (const char* next : {"Text1", "Text2", "OKButton", "CancelButton"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(FocusName(), QLatin1String(next));
    }
    // Each password box selects its whole content when it gets the focus.
    box("Text1")->setText(QStringLiteral("abc"));
    // The focus is on Cancel after the loop above, so this is a real change of focus without the
    // mouse.
    box("Text1")->setFocus();
    WindowBench::settle();
    QCOMPARE(box("Text1")->selectedText(), QStringLiteral("abc"));
    box("Text2")->setText(QStringLiteral("defg"));
    // The mouse is the harder case: the press gives the focus and also places the cursor, which by
    // itself would drop a selection made on focus.
    QTest::mouseClick(box("Text2"), Qt::LeftButton, {}, QPoint(3, 3));
    WindowBench::settle();
    QCOMPARE(FocusName(), QStringLiteral("Text2"));
    QCOMPARE(box("Text2")->selectedText(), QStringLiteral("defg"));

    QTest::mouseClick(m_dialog->findChild<QPushButton*>(QStringLiteral("CancelButton")), Qt::LeftButton);
    WindowBench::settle();
    // Asked by name, as m_dialog may already be deleted.
    QVERIFY(!m_bench->windows.isLoaded(WindowName::Dialog1));
}

void TestChangePasswordDialog::activationShowsTheFirstName()
{
    open();
    Type(names(), QStringLiteral("bob"));
    auto* other = new QWidget;
    // The window has no owner; this attribute lets close() below delete it.
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->show();
    Activate(other);
    Activate(m_dialog);
    // Coming back from another window of the same program replaces the typed "bob" with the first
    // name in the list.
    QCOMPARE(names()->currentText(), QStringLiteral("admin"));
    other->close();

    // Switching to another program and back is no activation of the dialog: the name stays.
    Type(names(), QStringLiteral("bob"));
    // Null means that no window of the program is active, which is how it looks while another
    // program is in front.
    QApplication::setActiveWindow(nullptr);
    QTRY_VERIFY(!m_dialog->isActiveWindow());
    Activate(m_dialog);
    QCOMPARE(names()->currentText(), QStringLiteral("bob"));
}

void TestChangePasswordDialog::changedPasswordSignsInAndTheOldIsRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    // Chooses how the change is started: Return in the new password box, or a click on OK.
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("button") << "bob"
                            << "bob-secret"
                            << "Bob's new one" << false;
    QTest::newRow("enter in the new password") << "bob"
                                               << "bob-secret"
                                               << "new-by-enter" << true;
    QTest::newRow("apostrophes") << "O'Hara"
                                 << "it's mine"
                                 << "'quoted' again" << false;
    // An account without a password takes an empty old password, whether the stored value is Null,
    // as here, or empty, as in the next row.
    QTest::newRow("null stored, empty old") << "nullpass"
                                            << ""
                                            << "from-null-now" << false;
    QTest::newRow("empty stored, empty old") << "emptypass"
                                             << ""
                                             << "from-empty-now" << true;
    // An empty new password is accepted, so this account must then sign in with an empty text.
    QTest::newRow("empty new password") << "admin"
                                        << "admin-secret"
                                        << "" << false;
}

void TestChangePasswordDialog::changedPasswordSignsInAndTheOldIsRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(bool, byEnter);
    open();
    Type(names(), user);
    Type(box("Text1"), oldPassword);
    Type(box("Text2"), newPassword);
    if (byEnter) {
        QTest::keyClick(box("Text2"), Qt::Key_Return);
    } else {
        // Enter elsewhere does nothing special.
        QTest::keyClick(box("Text1"), Qt::Key_Return);
        // Checked before the click, so that a question raised by Return in the old password box is
        // not mistaken for the one OK asks.
        QCOMPARE(m_bench->user.messages, QStringList());
        QTest::mouseClick(m_dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    }
    WindowBench::settle();

    // Questions and reports share one list in the order they appeared, so this also shows that the
    // user was asked before the change.
    QCOMPARE(m_bench->user.messages, (QStringList{"Change the Account's Password ?", "Password Changed !"}));
    QCOMPARE(m_bench->user.beeps, 1);
    QVERIFY(SignsIn(*m_program, user, newPassword));
    // For nullpass and emptypass the old password is the empty text, which must stop working once
    // a real one is set.
    QVERIFY(!SignsIn(*m_program, user, oldPassword));
    // QString::contains() finds an empty text in any string; ReadablePassword() passes over texts
    // under six characters, so the rows with an empty password do not fail here.
    QCOMPARE(ReadablePassword(*m_program, {newPassword, oldPassword}), QString());
    // The change must touch one account only, so admin still signs in with "admin-secret", except
    // in the row where admin is the one changed.
    QVERIFY(SignsIn(*m_program, QStringLiteral("admin"), user == "admin" ? newPassword : "admin-secret"));
    // Refilled, the first name shown, both password boxes emptied, the focus in the name box.
    QCOMPARE(entries().size(), 5);
    QCOMPARE(names()->currentText(), QStringLiteral("admin"));
    QCOMPARE(box("Text1")->text(), QString());
    QCOMPARE(box("Text2")->text(), QString());
    QCOMPARE(FocusName(), QStringLiteral("Combo1"));
}

void TestChangePasswordDialog::newPasswordIsStoredBeforeItsMessage()
{
    m_bench = std::make_unique<WindowBench>(*m_program);
    StoreProbe probe(*m_program);
    // The bench's database and windows are used, but the probe takes the place of the bench's
    // scripted user, so messages go to it.
    AppContext app{m_bench->db, probe, m_bench->windows, m_program->folder(), m_bench->app.quitApplication};
    // Made directly, not through the window set. Being declared after the probe and the context,
    // it is destroyed before them.
    Dialog1 dialog(app);
    dialog.show();
    // change() and the lookup helpers reach the controls through this pointer.
    m_dialog = &dialog;
    Activate(&dialog);
    dialog.FillNameList();
    change(QStringLiteral("bob"), QStringLiteral("bob-secret"), QStringLiteral("stored-first"));
    // The dialog is a local and goes at the end of this function; the member must not keep
    // pointing at it.
    m_dialog = nullptr;

    QCOMPARE(probe.messages.last(), QStringLiteral("Password Changed !"));
    const std::vector<Row>& atMessage = probe.passwordsAtMessage.back();
    // Row 1 is bob and column 1 the password. The new hash was already in the table while the
    // message was showing.
    QVERIFY(PasswordHash::matches(atMessage[1][1], QStringLiteral("stored-first")));
}

void TestChangePasswordDialog::wrongOldPasswordChangesNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("oldPassword");
    QTest::newRow("wrong") << "bob"
                           << "bob-wrong";
    QTest::newRow("letter case") << "bob"
                                 << "BOB-SECRET";
    QTest::newRow("empty for a password") << "bob"
                                          << "";
    // A Null password matches only an empty box; it does not let just any text through.
    QTest::newRow("text for a null password") << "nullpass"
                                              << "x";
    // The space is not trimmed, so it differs from the empty password.
    QTest::newRow("space for an empty password") << "emptypass"
                                                 << " ";
}

void TestChangePasswordDialog::wrongOldPasswordChangesNothing()
{
    QFETCH(QString, user);
    QFETCH(QString, oldPassword);
    open();
    const std::vector<Row> before = m_program->rows(QStringLiteral("Login"));
    change(user, oldPassword, QStringLiteral("never-stored"));

    // The question comes before the old password is compared, so the user is asked even when the
    // password turns out wrong.
    QCOMPARE(m_bench->user.messages, (QStringList{"Change the Account's Password ?", "Incorrect Password"}));
    m_bench->db.AccountRecords().MoveFirst(); // nothing pending to be stored either
    // Whole rows are compared. Storing the same password again would show too, since a fresh salt
    // gives a different hash.
    QCOMPARE(m_program->rows(QStringLiteral("Login")), before);
    QCOMPARE(FocusName(), QStringLiteral("Text1"));
    // The rejected text is selected, so typing replaces it. In the row with an empty old password
    // both sides are empty.
    QCOMPARE(box("Text1")->selectedText(), oldPassword);
    QCOMPARE(box("Text2")->text(), QStringLiteral("never-stored"));
    QCOMPARE(names()->currentText(), user);
}

void TestChangePasswordDialog::answeringNoChangesNothing()
{
    open();
    const std::vector<Row> before = m_program->rows(QStringLiteral("Login"));
    // Must be queued before change(), which runs through the question before it returns.
    m_bench->user.queueAnswer(false);
    change(QStringLiteral("bob"), QStringLiteral("bob-secret"), QStringLiteral("never-stored"));

    QCOMPARE(m_bench->user.messages, QStringList{"Change the Account's Password ?"});
    m_bench->db.AccountRecords().MoveFirst();
    QCOMPARE(m_program->rows(QStringLiteral("Login")), before);
    // Nothing is cleared after a No, so the user can press OK again without retyping.
    QCOMPARE(names()->currentText(), QStringLiteral("bob"));
    QCOMPARE(box("Text1")->text(), QStringLiteral("bob-secret"));
    QCOMPARE(box("Text2")->text(), QStringLiteral("never-stored"));
}

void TestChangePasswordDialog::unlistedNameIsNotFound_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("unknown") << "nobody";
    // The typed name must equal a listed one exactly, including letter case, although the account
    // is afterwards looked up without regard to case.
    QTest::newRow("letter case") << "BOB";
    QTest::newRow("trailing space") << "bob ";
    QTest::newRow("empty") << "";
}

void TestChangePasswordDialog::unlistedNameIsNotFound()
{
    QFETCH(QString, typed);
    open();
    const std::vector<Row> before = m_program->rows(QStringLiteral("Login"));
    change(typed, QStringLiteral("bob-secret"), QStringLiteral("never-stored"));
    // The list is checked first: an unlisted name is turned away without the confirmation
    // question.
    QCOMPARE(m_bench->user.messages, QStringList{"No User found."});
    QCOMPARE(FocusName(), QStringLiteral("Combo1"));
    QCOMPARE(m_program->rows(QStringLiteral("Login")), before);
}

void TestChangePasswordDialog::ofTwoNamesDifferingInCaseTheEarlierIsChanged()
{
    // Added before open(), which fills the list; they become rows 5 and 6.
    m_program->addAccount(QStringLiteral("Anna"), QStringLiteral("first-anna"));
    m_program->addAccount(QStringLiteral("ANNA"), QStringLiteral("second-anna"));
    open();
    // The later name's own password is compared with the earlier account's and refused.
    change(QStringLiteral("ANNA"), QStringLiteral("second-anna"), QStringLiteral("never-stored"));
    QCOMPARE(m_bench->user.messages.last(), QStringLiteral("Incorrect Password"));

    // "ANNA" is listed, so it passes the exact check; the lookup that ignores case then meets
    // "Anna" at row 5 first, so it is her password that is asked for and changed. SignsIn() picks
    // the account by the same rule.
    change(QStringLiteral("ANNA"), QStringLiteral("first-anna"), QStringLiteral("anna-changed"));
    QCOMPARE(m_bench->user.messages.last(), QStringLiteral("Password Changed !"));
    const std::vector<Row> rows = m_program->rows(QStringLiteral("Login"));
    QVERIFY(PasswordHash::matches(rows[5][1], QStringLiteral("anna-changed")));
    QVERIFY(PasswordHash::matches(rows[6][1], QStringLiteral("second-anna")));
}

void TestChangePasswordDialog::accountDeletedSinceTheListWasFilledIsNotFound_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("with a password") << "bob"
                                     << "bob-secret";
    // With the account gone there is no stored password at all, and an empty box must not count as
    // matching it.
    QTest::newRow("empty password, empty box") << "emptypass"
                                               << "";
}

void TestChangePasswordDialog::accountDeletedSinceTheListWasFilledIsNotFound()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    open();
    // The delete-account window removes the account; this dialog's list still holds its name.
    auto* form4 = m_bench->show<Form4>(WindowName::Form4);
    form4->FillNameList();
    Type(form4->findChild<SimpleComboBox*>(QStringLiteral("Combo1"))->lineEdit(), user);
    Type(form4->findChild<QLineEdit*>(QStringLiteral("Text1")), password);
    QTest::mouseClick(form4->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    // Four of the five accounts are left, which proves that the deletion took place before the
    // dialog is tried.
    QCOMPARE(m_program->rows(QStringLiteral("Login")).size(), std::size_t(4));
    // The deletion left messages and beeps of its own; clearing them makes the checks below count
    // those of the change alone.
    m_bench->user.messages.clear();
    m_bench->user.beeps = 0;

    // Activation can put the first name into the box, so it has to come before change() types the
    // name.
    Activate(m_dialog);
    QVERIFY(entries().contains(user));
    const std::vector<Row> before = m_program->rows(QStringLiteral("Login"));
    change(user, password, QStringLiteral("never-stored"));

    // The name is still in the list, so the question is asked; that the account is gone comes out
    // only afterwards. No beep follows, unlike after a completed change.
    QCOMPARE(m_bench->user.messages, (QStringList{"Change the Account's Password ?", "No User found."}));
    QCOMPARE(m_bench->user.beeps, 0);
    m_bench->db.AccountRecords().MoveFirst();
    QCOMPARE(m_program->rows(QStringLiteral("Login")), before);
    // The list no longer offers the deleted account, as the delete-account window's does not.
    QVERIFY(!entries().contains(user));
}

void TestChangePasswordDialog::changeRefusedByTheDatabaseIsNotReportedAsDone()
{
    open();
    // Makes SQLite abort each update of Login, so the old password is accepted and only the
    // storing fails.
    ExecBehindTheBack(*m_program, "CREATE TRIGGER refuse BEFORE UPDATE ON Login BEGIN "
                                  "SELECT RAISE(ABORT, 'refused'); END");
    const std::vector<Row> before = m_program->rows(QStringLiteral("Login"));
    change(QStringLiteral("bob"), QStringLiteral("bob-secret"), QStringLiteral("never-stored"));
    // The confirmation question and one report of the failure.
    QCOMPARE(m_bench->user.messages.size(), 2);
    QVERIFY(!m_bench->user.messages.contains(QStringLiteral("Password Changed !")));
    QVERIFY2(m_bench->user.messages[1].contains(QStringLiteral("unchanged")),
             qPrintable(m_bench->user.messages[1]));

    // The refused change is not left pending, to be stored by a later move.
    ExecBehindTheBack(*m_program, "DROP TRIGGER refuse");
    // With the trigger gone a pending change could now be written. Two moves are made so that one
    // of them leaves the current record wherever it stood: from bob at row 1 it is MoveFirst, from
    // row 0 it is MoveNext.
    m_bench->db.AccountRecords().MoveFirst();
    m_bench->db.AccountRecords().MoveNext();
    QCOMPARE(m_program->rows(QStringLiteral("Login")), before);
    QVERIFY(SignsIn(*m_program, QStringLiteral("bob"), QStringLiteral("bob-secret")));
}

QTEST_MAIN(TestChangePasswordDialog)
#include "test_change_password_dialog.moc"
