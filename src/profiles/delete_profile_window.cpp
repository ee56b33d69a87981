#include "delete_profile_window.h"

#include "data/database.h"
#include "data/name_list.h"
#include "ui/accessible_names.h"
#include "ui/app_context.h"
#include "ui/control_behaviour.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/followed_name_list.h"
#include "ui/simple_combo_box.h"
#include "ui/twips.h"

#include <QLabel>
#include <QPushButton>

namespace {

// One carriage return joins the two lines; a message box breaks the line there.
const QString kOneRecordOnly = QStringLiteral("There is one Record only.") + QChar(13) +
                               QStringLiteral("So please add some records and delete it");
const QString kNoRecordFound = QStringLiteral("No record found.");

} // namespace

Form1::Form1(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Delete Vitacard"));
    SetBackground(this, Qt::white);
    resize(TwipsSize(6630, 3210));

    const QFont font = DesignFont(QStringLiteral("MS Sans Serif"), 8.25);
    // clang-format off
    Label1 = Placed(new QLabel(QStringLiteral("Name:"), this), "Label1", 120, 480, 1335, 375);
    Combo1 = Placed(new SimpleComboBox(true, this), "Combo1", 1560, 480, 1935, 960);
    SelectAllOnFocus(Combo1);
    Command1 = Placed(new QPushButton(QStringLiteral("Delete"), this), "Command1", 3600, 480, 1095, 375);
    Label2 = Placed(NewStatusLine(QStringLiteral(" "), this), "Label2", 600, 1680, 4935, 1095);
    // clang-format on
    Label1->setFont(font);
    NameByLabel(Label1, Combo1);
    Command1->setFont(font);
    SetBackground(Command1, Qt::white);
    Label2->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 9.75));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setWordWrap(true);
    SetTextColour(Label2, QColor(128, 128, 255));
    QWidget::setTabOrder(Combo1, Command1);

    connect(Command1, &QPushButton::clicked, this, &Form1::Delete);
    connect(Combo1, &SimpleComboBox::activated, this, &Form1::Delete);
    FollowedNameList::follow(m_app.db, Schema::name(Schema::Profiles), Combo1, [this] { FillNameList(); });
}

void Form1::FillNameList()
{
    ::FillNameList(m_app.db.ProfileRecords(), QStringLiteral("Name"), QStringLiteral("name"), *Combo1);
}

void Form1::Delete()
{
    Label2->setText(QString());

    // Skip-on-failure from here on: a failing step is passed over silently, and a failing test goes
    // into the branch it guards. Above that stand two limits: nothing is deleted without a Yes, and
    // nothing unless the search stands on a record of the name.
    bool oneOrNone = true;
    Skip([&] { oneOrNone = m_app.db.ProfileRecords().RecordCount() <= 1; });
    if (oneOrNone) {
        m_app.user.report(kOneRecordOnly);
        return;
    }
    Skip([&] { m_app.db.ProfileRecords().MoveFirst(); });

    const QString name = Combo1->text();
    if (!Combo1->hasExactEntry(name)) {
        m_app.user.report(kNoRecordFound);
        Combo1->setFocus();
        return;
    }
    if (!m_app.user.ask(QStringLiteral("Delete the Record ?"))) {
        Label2->setText(QString());
        return;
    }

    Skip([&] { m_app.db.ProfileRecords().CancelUpdate(); });
    bool onRecord = false;
    Skip([&] {
        RecordSet& records = m_app.db.ProfileRecords();
        FindPickedName(records, QStringLiteral("name"), name);
        onRecord = !records.AtEOF();
    });
    bool deleted = false;
    if (onRecord) {
        deleted = SkipUnlessChangedElsewhere(m_app.user, [&] { m_app.db.ProfileRecords().Delete(); }) ==
                  StoreOutcome::Done;
    }
    if (deleted) {
        AnnounceStatus(Label2, QStringLiteral("The Record deleted!"));
    } else if (!onRecord) {
        // The name left the table since the list was filled (or the search failed).
        m_app.user.report(kNoRecordFound);
    }
    Skip([&] { FillNameList(); });
    Skip([&] { m_app.db.ProfileRecords().MoveFirst(); });
    if (!onRecord)
        Combo1->setFocus();
}
