#include "delete_account_window.h"

#include "account_steps.h"
#include "data/database.h"
#include "data/name_list.h"
#include "data/record_set.h"
#include "ui/accessible_names.h"
#include "ui/app_context.h"
#include "ui/control_behaviour.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/followed_name_list.h"
#include "ui/simple_combo_box.h"
#include "ui/twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Form4::Form4(AppContext& app, QWidget* parent) : QWidget(parent, Qt::Window), m_app(app)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Delete User Account"));
    SetBackground(this, Qt::white);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));
    // An ordinary window: the system places it, and the user may resize, minimise and maximise it.
    resize(TwipsSize(4680, 3195));

    Label1 =
        Placed(new QLabel(QStringLiteral("UserName:"), this), QStringLiteral("Label1"), 120, 240, 1215, 375);
    Combo1 = Placed(new SimpleComboBox(false, this), QStringLiteral("Combo1"), 1560, 240, 1935, 765);
    Label2 = Placed(new QLabel(this), QStringLiteral("Label2"), 120, 1320, 4455, 495);
    Text1 = Placed(new QLineEdit(this), QStringLiteral("Text1"), 1560, 2040, 1815, 375);
    Label3 = Placed(NewStatusLine(QStringLiteral(" "), this), QStringLiteral("Label3"), 120, 2640, 2535, 495);
    Command1 = Placed(new QPushButton(QStringLiteral("Delete"), this), QStringLiteral("Command1"), 3120, 2640,
                      1215, 495);

    const QFont plain = DesignFont(QStringLiteral("MS Sans Serif"), 8.25, false);
    Combo1->setFont(plain);
    Text1->setFont(plain);
    WidenToText(Label1);
    MakePasswordBox(Text1);
    SelectAllOnFocus(Combo1);
    // The hint in two lines.
    Label2->setText(QStringLiteral("If Password protected Account\nplease give password"));
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    NameByLabel(Label1, Combo1);
    NameWithHint(Text1, QStringLiteral("Password"), Label2);
    SetTextColour(Label3, ColourFromBgr(0x00FF8080));
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Command1->setAutoDefault(false);
    Command1->setDefault(false);

    setTabOrder(Combo1, Text1);
    setTabOrder(Text1, Command1);
    Combo1->setFocus();

    connect(Command1, &QPushButton::clicked, this, &Form4::deleteAccount);
    connect(Text1, &QLineEdit::returnPressed, Command1, &QPushButton::click);
    // The accounts other desktops add or delete come and go in the open list.
    FollowedNameList::follow(m_app.db, Schema::name(Schema::Accounts), Combo1, [this] { FillNameList(); });
}

void Form4::FillNameList()
{
    ::FillNameList(m_app.db.AccountRecords(), QStringLiteral("User"), QStringLiteral("User"), *Combo1);
}

// Skip-on-failure: a failing step is passed over, except that no account is deleted without a Yes, other
// than the one the name stands for, without its password, or when it is the last one.
void Form4::deleteAccount()
{
    const auto records = [this]() -> RecordSet& { return m_app.db.AccountRecords(); };
    Skip([&] { Label3->clear(); });

    int count = 0; // a count that cannot be read refuses the deletion
    Skip([&] { count = records().RecordCount(); });
    if (count <= 1) {
        Skip([&] { m_app.user.report(QStringLiteral("There is one Record only.Can't delete!")); });
        return;
    }
    NamedAccountCheck check{Combo1, Combo1->names(), Text1, QStringLiteral("Delete the Account ?"),
                            QStringLiteral("The account cannot be looked up; nothing was deleted.")};
    check.onNo = [this] { Label3->clear(); };
    check.beforeSearch = [&] { records().CancelUpdate(); };
    check.onGone = [this] { FillNameList(); };
    if (!CheckNamedAccount(m_app, Combo1->text(), check))
        return;

    switch (SkipUnlessChangedElsewhere(m_app.user, [&] { records().Delete(); })) {
    case StoreOutcome::Done:
        break;
    case StoreOutcome::ChangedElsewhere:
        Skip([&] { FillNameList(); });
        return;
    case StoreOutcome::Failed:
        Skip([&] { m_app.user.report(QStringLiteral("The account could not be deleted.")); });
        return;
    }
    Skip([&] { AnnounceStatus(Label3, QStringLiteral("The Account deleted!")); });
    Skip([&] { m_app.user.beep(); });
    Skip([&] { records().MoveFirst(); });
    Skip([&] { FillNameList(); });
    // The password is not kept once its command is done.
    Skip([&] { Text1->clear(); });
}
