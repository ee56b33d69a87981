/*
 * Makes the first sign-in account and hands its name to the login window. A scan of the account
 * records tells whether a usable name exists; the window checks the typed values, adds one record
 * with a hashed password, unloads itself and shows the login. Escape, Cancel and the close button
 * all pass through a click on the Cancel button, which ends the program. The scan and the creation
 * both move the current position of the record set they are given or fetch, and put it back on the
 * first record when they succeed.
 */
#include "first_account_window.h"

#include "accounts/sign_in_window.h"
#include "app/quit_application.h"
#include "app/window_registry.h"
#include "data/database.h"
#include "data/password_hash.h"
#include "ui/accessible_names.h"
#include "ui/app_context.h"
#include "ui/control_behaviour.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/user_interaction.h"
#include "ui/window_set.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

// A missing or empty name does not count, but one made of spaces does. With the names null, "" and
// "Ann" the scan finds its answer at the third record; with the first two alone it returns false.
bool HasSignInAccount(RecordSet& accounts)
{
    bool found = false;
    accounts.MoveFirst();
    while (!found && !accounts.AtEOF()) {
        const Value user = accounts.Field(QStringLiteral("User"));
        found = user && !user->isEmpty();
        accounts.MoveNext();
    }
    // The loop steps once more even after a match, so the position is reset here and the caller
    // does not inherit the place where the scan ended.
    accounts.MoveFirst();
    return found;
}

FirstAccountWindow::FirstAccountWindow(AppContext& app, QWidget* parent)
    : QWidget(parent, FixedDialogFlags(TaskBar::Shown)), m_app(app)
{
    setObjectName(QStringLiteral("FirstAccountWindow"));
    setWindowTitle(QStringLiteral("Welcome to Vitacard"));
    SetBackground(this, Qt::white);
    const QFont font = DesignFont(QStringLiteral("MS Sans Serif"), 8.25, true);
    setFont(font);

    lblWelcome = Placed(new QLabel(this), QStringLiteral("lblWelcome"), 240, 180, 5040, 720);
    lblWelcome->setText(
        QStringLiteral("There is no user account yet. Choose the user name and the password of "
                       "the first account; you then sign in with them."));
    lblWelcome->setWordWrap(true);
    lblWelcome->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, false));

    lblUserName = Placed(new QLabel(QStringLiteral("&User Name:"), this), QStringLiteral("lblUserName"), 240,
                         1080, 1560, 270);
    txtUserName = Placed(new QLineEdit(this), QStringLiteral("txtUserName"), 1920, 1050, 3360, 315);
    lblPassword = Placed(new QLabel(QStringLiteral("&Password:"), this), QStringLiteral("lblPassword"), 240,
                         1500, 1560, 270);
    txtPassword = Placed(new QLineEdit(this), QStringLiteral("txtPassword"), 1920, 1470, 3360, 315);
    lblRepeat = Placed(new QLabel(QStringLiteral("Password &again:"), this), QStringLiteral("lblRepeat"), 240,
                       1920, 1560, 270);
    txtRepeat = Placed(new QLineEdit(this), QStringLiteral("txtRepeat"), 1920, 1890, 3360, 315);
    cmdCreate = Placed(new QPushButton(QStringLiteral("&Create Account"), this), QStringLiteral("cmdCreate"),
                       1920, 2490, 1920, 390);
    cmdCancel = Placed(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"), 3960,
                       2490, 1320, 390);

    NameByLabel(lblUserName, txtUserName);
    NameByLabel(lblPassword, txtPassword);
    NameByLabel(lblRepeat, txtRepeat);
    for (QLineEdit* box : {txtPassword, txtRepeat})
        MakePasswordBox(box);
    // Enter in any of the three boxes acts as Create. In a half-filled form that leads to a
    // refusal, which moves the focus to a box that needs attention.
    for (QLineEdit* box : {txtUserName, txtPassword, txtRepeat}) {
        box->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, false));
        connect(box, &QLineEdit::returnPressed, cmdCreate, &QPushButton::click);
    }
    for (QPushButton* button : {cmdCreate, cmdCancel})
        SetBackground(button, Qt::white);
    connect(cmdCreate, &QPushButton::clicked, this, &FirstAccountWindow::createAccount);
    connect(cmdCancel, &QPushButton::clicked, this, &FirstAccountWindow::cancel);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, cmdCancel, &QPushButton::click);

    setTabOrder(txtUserName, txtPassword);
    setTabOrder(txtPassword, txtRepeat);
    setTabOrder(txtRepeat, cmdCreate);
    setTabOrder(cmdCreate, cmdCancel);
    txtUserName->setFocus();

    // The right and bottom margins follow from the placements above: Cancel ends at 3960 + 1320 =
    // 5280 and 2490 + 390 = 2880, which leaves 240 on both sides. Moving a control means checking
    // these sums again.
    FixClientSizeTwips(this, 5520, 3120);
    CentreOnScreen(this);
}

// The focus moves only after the message has been reported, and the selected text is replaced by
// the next typing. The void result lets createAccount report and leave in one return statement.
void FirstAccountWindow::refuse(const QString& text, QLineEdit* box)
{
    m_app.user.report(text);
    box->setFocus();
    box->selectAll();
}

void FirstAccountWindow::createAccount()
{
    RunReported(m_app.user, [&] {
        const QString name = txtUserName->text();
        const QString password = txtPassword->text();
        // Trimming serves this test only: "   " is refused, while " Ann " is stored with its
        // spaces and passed to the login window in the same form. The password is not trimmed at
        // all.
        if (name.trimmed().isEmpty())
            return refuse(QStringLiteral("Please type a user name for the first account."), txtUserName);
        if (password.isEmpty())
            return refuse(QStringLiteral("Please choose a password and type it in both password boxes."),
                          txtPassword);
        if (password != txtRepeat->text())
            return refuse(QStringLiteral("The two passwords differ. Please type the same password twice."),
                          txtRepeat);

        RecordSet& accounts = m_app.db.AccountRecords();
        try {
            accounts.AddNew();
            accounts.SetField(QStringLiteral("User"), name);
            accounts.SetField(QStringLiteral("Pass"), PasswordHash::hash(password));
            accounts.SetField(QStringLiteral("Question"), QString());
            accounts.SetField(QStringLiteral("Answer"), QString());
            accounts.Update();
        } catch (...) {
            // A failure after AddNew, in hashing as much as in Update, would leave a half-made
            // record pending in the record set. It is dropped, and the rethrow skips the unload
            // below, so the typed values stay for another try.
            accounts.CancelUpdate();
            throw;
        }
        accounts.MoveFirst();

        m_app.windows.unload(WindowName::FirstAccount);
        // The cast gives null if no frmLogin comes back. The account is already stored by then,
        // and only the filling in of the name is skipped.
        if (auto* login = qobject_cast<frmLogin*>(m_app.windows.show(WindowName::frmLogin)))
            login->SelectUserName(name);
    });
}

void FirstAccountWindow::cancel()
{
    // Without an account nobody can sign in: the program ends, and the next start asks again.
    RunSilently([&] {
        m_app.windows.unload(WindowName::FirstAccount);
        QuitApplication(m_app);
    });
}

void FirstAccountWindow::closeEvent(QCloseEvent* event)
{
    // The close button means Cancel; the window closing itself from code (after creating) does not.
    if (event->spontaneous()) {
        // Ignoring the event keeps the window open until cancel unloads it. A close() made from
        // code is not spontaneous, so it takes the accepting path below and does not click Cancel
        // again.
        event->ignore();
        cmdCancel->click();
        return;
    }
    event->accept();
}
