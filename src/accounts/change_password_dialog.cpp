#include "change_password_dialog.h"

#include "account_steps.h"
#include "data/database.h"
#include "data/name_list.h"
#include "data/password_hash.h"
#include "data/record_set.h"
#include "ui/accessible_names.h"
#include "ui/app_context.h"
#include "ui/control_behaviour.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/followed_name_list.h"
#include "ui/twips.h"
#include "ui/window_names.h"
#include "ui/window_set.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QStringList Entries(const QComboBox* box)
{
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries.append(box->itemText(i));
    return entries;
}

} // namespace

Dialog1::Dialog1(AppContext& app, QWidget* parent)
    : QWidget(parent, FixedDialogFlags(TaskBar::Hidden)), m_app(app), Combo1(new QComboBox(this)),
      m_names(Combo1)
{
    setObjectName(QStringLiteral("Dialog1"));
    setWindowTitle(QStringLiteral("Change Password"));
    SetBackground(this, Qt::white);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));
    // Placed where it was designed: the client area at 2760, 3750 twips on the screen.
    setGeometry(TwipsRect(2760, 3750, 6030, 3195));
    FixClientSizeTwips(this, 6030, 3195);

    Label1 =
        Placed(new QLabel(QStringLiteral("UserName:"), this), QStringLiteral("Label1"), 240, 120, 1215, 255);
    Placed(Combo1, QStringLiteral("Combo1"), 1680, 120, 1695, 315);
    Label2 = Placed(new QLabel(QStringLiteral("Old Password:"), this), QStringLiteral("Label2"), 240, 720,
                    1335, 375);
    Text1 = Placed(new QLineEdit(this), QStringLiteral("Text1"), 1680, 720, 1935, 375);
    Label3 = Placed(new QLabel(QStringLiteral("New Password:"), this), QStringLiteral("Label3"), 240, 1440,
                    1335, 375);
    Text2 = Placed(new QLineEdit(this), QStringLiteral("Text2"), 1680, 1440, 1935, 405);
    OKButton = Placed(new QPushButton(QStringLiteral("&Change"), this), QStringLiteral("OKButton"), 4680, 120,
                      1215, 375);
    CancelButton = Placed(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("CancelButton"),
                          4680, 600, 1215, 375);
    Label4 = Placed(new QLabel(QStringLiteral("www.tavrel.example"), this), QStringLiteral("Label4"), 3000,
                    2880, 2880, 240);

    // The text boxes and the name box keep the system's ordinary font; the captions are bold.
    const QFont plain = DesignFont(QStringLiteral("MS Sans Serif"), 8.25, false);
    Combo1->setFont(plain);
    Text1->setFont(plain);
    Text2->setFont(plain);
    Label4->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 8.25));
    SetTextColour(Label4, ColourFromBgr(0x00FF8080));
    Label4->adjustSize();

    for (QLabel* label : {Label1, Label2, Label3})
        WidenToText(label);
    NameByLabel(Label1, Combo1);
    NameByLabel(Label2, Text1);
    NameByLabel(Label3, Text2);
    MakePasswordBox(Text1);
    MakePasswordBox(Text2);
    SelectAllOnFocus(Text1);
    SelectAllOnFocus(Text2);
    for (QPushButton* button : {OKButton, CancelButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    setTabOrder(Combo1, Text1);
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, OKButton);
    setTabOrder(OKButton, CancelButton);
    Combo1->setFocus();
    showFirstName();

    connect(OKButton, &QPushButton::clicked, this, &Dialog1::changePassword);
    connect(Text2, &QLineEdit::returnPressed, this, &Dialog1::changePassword);
    connect(CancelButton, &QPushButton::clicked, this, [this] { m_app.windows.unload(WindowName::Dialog1); });
    FollowedNameList::follow(m_app.db, Schema::name(Schema::Accounts), Combo1, [this] { FillNameList(); });
}

void Dialog1::FillNameList()
{
    ::FillNameList(m_app.db.AccountRecords(), QStringLiteral("User"), QStringLiteral("User"), m_names);
}

void Dialog1::showFirstName()
{
    Combo1->setEditText(Combo1->count() > 0 ? Combo1->itemText(0) : QString());
}

bool Dialog1::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        // A message box of the program takes the activation for a moment, and the user may switch to
        // another program and back: coming back from either is not a new activation of the dialog (only
        // moving between the program's own windows is), and must not replace the name the user chose.
        // The window taking over is known by now: none when it belongs to another program.
        const QWidget* modal = QApplication::activeModalWidget();
        m_keepNameOnReturn = (modal && modal != this) || !QApplication::activeWindow();
    } else if (event->type() == QEvent::WindowActivate) {
        if (!m_keepNameOnReturn)
            showFirstName();
        m_keepNameOnReturn = false;
    }
    return QWidget::event(event);
}

// Skip-on-failure: a failing step is passed over, except that no password is changed without a Yes, on
// another account than the one the name stands for, or without that account's old password.
void Dialog1::changePassword()
{
    const auto records = [this]() -> RecordSet& { return m_app.db.AccountRecords(); };
    NamedAccountCheck check{Combo1, Entries(Combo1), Text1, QStringLiteral("Change the Account's Password ?"),
                            QStringLiteral("The account cannot be looked up; nothing was changed.")};
    check.onWrongPassword = [this] { Text1->setFocus(); };
    // A name whose account is gone leaves the list, as in the delete-account window.
    check.onGone = [this] { FillNameList(); };
    if (!CheckNamedAccount(m_app, Combo1->currentText(), check))
        return;

    // The new password is stored, as its hash, before the user is told it changed.
    const QString newPassword = Text2->text();
    const StoreOutcome stored = SkipUnlessChangedElsewhere(m_app.user, [&] {
        records().SetField(QStringLiteral("Pass"), PasswordHash::hash(newPassword));
        records().Update();
    });
    if (stored != StoreOutcome::Done) {
        Skip([&] { records().CancelUpdate(); });
        if (stored == StoreOutcome::ChangedElsewhere) {
            Skip([&] { FillNameList(); });
            return;
        }
        Skip([&] {
            m_app.user.report(QStringLiteral("The new password could not be stored; the password is "
                                             "unchanged."));
        });
        return;
    }

    Skip([&] { m_app.user.report(QStringLiteral("Password Changed !")); });
    Skip([&] { Combo1->setFocus(); });
    Skip([&] { m_app.user.beep(); });
    Skip([&] { records().MoveFirst(); });
    Skip([&] { FillNameList(); });
    Skip([&] { showFirstName(); });
    Skip([&] { Text1->clear(); });
    Skip([&] { Text2->clear(); });
}
