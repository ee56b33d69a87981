#include "sign_in_window.h"

#include "data/account_sign_in.h"
#include "data/database.h"
#include "data/name_list.h"
#include "ui/accessible_names.h"
#include "ui/app_context.h"
#include "ui/control_behaviour.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/list_memory.h"
#include "ui/profile_records_wait.h"
#include "ui/user_interaction.h"
#include "ui/window_names.h"
#include "ui/window_set.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

namespace {

const QColor White(255, 255, 255);
const QColor LabelBlue = ColourFromBgr(0x00FF8080);
const QColor LabelRed = ColourFromBgr(0x000000FF);

QComboBox* NewNameBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    return box;
}

} // namespace

frmLogin::frmLogin(AppContext& app, QWidget* parent)
    : QWidget(parent, FixedDialogFlags(TaskBar::Hidden)), TxtUserName(NewNameBox(this)), m_app(app),
      m_nameList(TxtUserName)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    SetBackground(this, White);
    setMouseTracking(true);

    lblLabels[0] = Placed(new QLabel(QStringLiteral("&User Name:"), this), QStringLiteral("lblLabels(0)"),
                          105, 150, 1080, 270);
    lblLabels[1] = Placed(new QLabel(QStringLiteral("&Password:"), this), QStringLiteral("lblLabels(1)"), 105,
                          540, 1080, 270);
    TxtUserName = Placed(TxtUserName, QStringLiteral("TxtUserName"), 1320, 120, 2295, 315);
    txtPassword = Placed(new QLineEdit(this), QStringLiteral("txtPassword"), 1290, 525, 2325, 345);
    CmdOK =
        Placed(new QPushButton(QStringLiteral("Login"), this), QStringLiteral("CmdOK"), 1200, 960, 975, 375);
    cmdCancel = Placed(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"), 2400,
                       960, 1140, 390);
    List1 = Placed(new QListWidget(this), QStringLiteral("List1"), 3600, 1200, 495, 255);
    Label1 = Placed(new QLabel(QStringLiteral("www.tavrel.example"), this), QStringLiteral("Label1"), 525,
                    1680, 3045, 240);

    for (QLabel* label : lblLabels)
        SetBackground(label, White);
    NameByLabel(lblLabels[0], TxtUserName);
    NameByLabel(lblLabels[1], txtPassword);
    SetBackground(TxtUserName, White);
    TxtUserName->setEditText(QStringLiteral(" "));
    MakePasswordBox(txtPassword);
    SelectAllOnFocus(txtPassword);
    for (QPushButton* button : {CmdOK, cmdCancel}) {
        SetBackground(button, White);
        button->setAutoDefault(false);
    }
    List1->hide();
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 9, true));
    SetTextColour(Label1, LabelBlue);
    SetBackground(Label1, White);
    Label1->adjustSize();
    Label1->setMouseTracking(true);
    Label1->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(777); // its ticks do nothing
    Timer1->start();

    connect(CmdOK, &QPushButton::clicked, this, &frmLogin::CmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    // Enter in the password box presses Login; Escape anywhere in the window presses Cancel.
    connect(txtPassword, &QLineEdit::returnPressed, CmdOK, &QPushButton::click);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, cmdCancel, &QPushButton::click);

    FixClientSizeTwips(this, 4230, 2145);
    CentreOnScreen(this);

    Form_Load();
}

void frmLogin::Form_Load()
{
    setTabOrder(TxtUserName, txtPassword);
    setTabOrder(txtPassword, CmdOK);
    setTabOrder(CmdOK, cmdCancel);
    TxtUserName->setFocus();
    RunSilently([&] {
        QStringList names;
        {
            // The names read before a failing step still reach the name box.
            const auto deliver = qScopeGuard([&] { m_nameList.refill(names); });
            FillCheckList(&names);
        }
        m_app.db.AccountRecords().MoveFirst();
        TxtUserName->setEditText(TxtUserName->count() > 0 ? TxtUserName->itemText(0) : QString());
    });
}

void frmLogin::FillCheckList(QStringList* names)
{
    RecordSet& accounts = m_app.db.AccountRecords();
    accounts.MoveFirst();
    while (!accounts.AtEOF()) {
        const Value user = accounts.Field(QStringLiteral("User"));
        if (user && !user->isEmpty()) {
            List1->addItem(*user);
            if (names)
                names->append(*user);
        }
        accounts.MoveNext();
    }
}

void frmLogin::SelectUserName(const QString& name)
{
    // The focus stays in the name box, as at every start: pick the name, Tab, type the password.
    TxtUserName->setEditText(name);
    TxtUserName->setFocus();
}

void frmLogin::CmdOK_Click()
{
    if (m_attemptRunning || m_signedIn)
        return;
    m_attemptRunning = true;
    const auto done = qScopeGuard([this] { m_attemptRunning = false; });
    RunReported(m_app.user, [&] {
        RecordSet& accounts = m_app.db.AccountRecords();
        List1->clear();
        FillCheckList(nullptr);
        accounts.MoveFirst();

        const QString name = TxtUserName->currentText();
        const AccountSignIn::Outcome outcome =
            AccountSignIn::SignIn(accounts, name, txtPassword->text(), [&] { m_app.db.CurrentUser = name; });
        if (outcome == AccountSignIn::Outcome::UnknownName) {
            m_app.user.report(QStringLiteral("No user Found!"));
            TxtUserName->setFocus();
            return;
        }
        if (outcome == AccountSignIn::Outcome::SignedIn) {
            // From here on, further presses of Login do nothing (the window is on its way out).
            m_signedIn = true;
            // The cards are read while the user types: a quick sign-in waits here for the rest.
            if (!WaitForProfileRecords(m_app))
                return;
            PrepareMemoryForLists(m_app.db.ProfileRecords().RecordCount());
            m_app.windows.unload(WindowName::Form2);
            m_app.windows.unload(WindowName::Form3);
            m_app.windows.hide(WindowName::frmLogin);
            // The hidden window keeps no password once it is no longer needed. A wrong one stays, with
            // the focus, so that it can be corrected.
            txtPassword->clear();
            // With fewer than two records the message comes first, and the main window opens all the
            // same so that records can be added.
            if (m_app.db.ProfileRecords().RecordCount() <= 1)
                m_app.user.report(
                    QStringLiteral("There is one or nothing record to delete.Therefore Add some Records"));
            m_app.windows.show(WindowName::MDIForm1);
        } else {
            m_app.user.report(QStringLiteral("Password is not correct!"));
        }
        List1->clear();
    });
}

void frmLogin::cmdCancel_Click()
{
    RunSilently([&] {
        LoginSucceeded = false;
        m_app.windows.unload(WindowName::frmLogin);
        m_app.windows.unload(WindowName::frmSplash1);
        m_app.windows.unload(WindowName::Dialog);
        m_app.quitApplication();
    });
}

void frmLogin::showEvent(QShowEvent* event)
{
    // Shown again (Switch User), the window takes a new sign-in.
    m_signedIn = false;
    QWidget::showEvent(event);
}

void frmLogin::closeEvent(QCloseEvent* event)
{
    // The close button ends the program as Cancel does; an unload from code (Switch User) only closes.
    if (event->spontaneous()) {
        event->ignore();
        cmdCancel->click();
        return;
    }
    event->accept();
}

bool frmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label1 && event->type() == QEvent::MouseMove) {
        SetTextColour(Label1, LabelBlue);
        m_currentX = Label1->x();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmLogin::mouseMoveEvent(QMouseEvent* event)
{
    // Only over the window itself; the pointer's own position plays no part in the colour.
    if (!childAt(event->position().toPoint())) {
        const bool inside = m_currentX >= Label1->x() && m_currentX < Label1->width();
        SetTextColour(Label1, inside ? LabelRed : LabelBlue);
    }
    QWidget::mouseMoveEvent(event);
}
