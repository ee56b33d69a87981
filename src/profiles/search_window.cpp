#include "search_window.h"

#include "data/database.h"
#include "data/name_list.h"
#include "pages/profile_page.h"
#include "profiles/option_frame.h"
#include "profiles/page_view.h"
#include "ui/accessible_names.h"
#include "ui/app_context.h"
#include "ui/banner.h"
#include "ui/control_behaviour.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/followed_name_list.h"
#include "ui/simple_combo_box.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

Form2::Form2(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Search Vitacard"));
    SetBackground(this, Qt::white);
    resize(TwipsSize(14385, 10890));

    const QFont bigFont = DesignFont(QStringLiteral("MS Sans Serif"), 9.75);
    const QFont smallFont = DesignFont(QStringLiteral("MS Sans Serif"), 8.25);

    // clang-format off
    Label2 = Placed(new QLabel(QStringLiteral("Search:"), this), "Label2", 0, 0, 975, 375);
    Label3 = Placed(new QLabel(QStringLiteral("Name:"), this), "Label3", 0, 360, 975, 375);
    Combo1 = Placed(new SimpleComboBox(true, this), "Combo1", 960, 480, 2655, 960);
    SelectAllOnFocus(Combo1);
    Frame1 = Placed(MakeOptionFrame(QStringLiteral("Style"), this), "Frame1", 3720, 480, 2295, 975);
    Option1 = Placed(new QRadioButton(QStringLiteral("Style1"), Frame1), "Option1", 240, 240, 1935, 255);
    Option2 = Placed(new QRadioButton(QStringLiteral("Style2"), Frame1), "Option2", 240, 600, 1935, 255);
    Command1 = Placed(new QPushButton(QStringLiteral("Search "), this), "Command1", 6120, 1080, 1815, 375);
    P1 = Placed(new QProgressBar(this), "P1", 3840, 1560, 4695, 375);
    Image1 = Placed(MakeBannerLabel(this), "Image1", 9000, 0, 5400, 1080);
    Label1 = Placed(new QLabel(QStringLiteral("www.tavrel.example"), this), "Label1", 8520, 10560, 2880, 240);
    // clang-format on
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(33);

    for (QLabel* label : {Label2, Label3})
        label->setFont(bigFont);
    NameByLabel(Label3, Combo1);
    for (QWidget* w : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Option1),
                       static_cast<QWidget*>(Option2), static_cast<QWidget*>(Command1)})
        w->setFont(smallFont);
    SetBackground(Command1, Qt::white);
    Label1->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 8.25));
    SetTextColour(Label1, ColourFromBgr(0x00FF8080));
    Label1->adjustSize();
    P1->setRange(0, 100);
    P1->setValue(0);
    P1->setTextVisible(false);
    P1->hide();

    // Load: the tab order, and the timer stopped.
    QWidget::setTabOrder(Combo1, Option1);
    QWidget::setTabOrder(Option1, Option2);
    QWidget::setTabOrder(Option2, Command1);
    Timer1->stop();

    connect(Command1, &QPushButton::clicked, this, &Form2::Search);
    connect(Combo1, &SimpleComboBox::activated, this, &Form2::Search);
    connect(Timer1, &QTimer::timeout, this, &Form2::Timer1_Timer);
    // The names other desktops add or delete come and go in the open list; the card shown stays shown.
    FollowedNameList::follow(m_app.db, Schema::name(Schema::Profiles), Combo1, [this] { FillNameList(); });
}

Form2::~Form2()
{
    delete Web;
}

void Form2::closeEvent(QCloseEvent* event)
{
    // Closed during the animation: the pointer would stay an hourglass with nothing left to restore it.
    if (Timer1->isActive()) {
        Timer1->stop();
        m_app.user.setBusyCursor(false);
    }
    QWidget::closeEvent(event);
}

void Form2::FillNameList()
{
    ::FillNameList(m_app.db.ProfileRecords(), QStringLiteral("Name"), QStringLiteral("name"), *Combo1);
}

void Form2::NoRecordFound()
{
    m_app.user.report(QStringLiteral("No record found."));
    Combo1->setFocus();
}

void Form2::Search()
{
    // Skip-on-failure: a step that fails is passed over silently and the search goes on, except that no
    // page is shown for a record that the search did not stand on.
    const QString name = Combo1->text();
    Skip([&] { m_app.db.ProfileRecords().MoveFirst(); });
    if (!Combo1->hasExactEntry(name)) {
        NoRecordFound();
        return;
    }

    bool onRecord = false;
    Skip([&] {
        RecordSet& records = m_app.db.ProfileRecords();
        FindPickedName(records, QStringLiteral("name"), name);
        onRecord = !records.AtEOF();
    });
    if (!onRecord) {
        // The name left the table since the list was filled (or the search failed): no card to show, and
        // the list is filled again without it.
        NoRecordFound();
        Skip([&] { FillNameList(); });
        return;
    }

    PageValues values{.name = QString(),
                      .email = QString(),
                      .age = QString(),
                      .address = QString(),
                      .sex = QString(),
                      .phone = QString(),
                      .appfolder = QDir::toNativeSeparators(m_app.programFolder)};
    const auto read = [this](Value& slot, const QString& field) {
        Skip([&] { slot = m_app.db.ProfileRecords().Field(field); });
    };
    read(values.name, QStringLiteral("Name"));
    read(values.email, QStringLiteral("email"));
    read(values.age, QStringLiteral("age"));
    read(values.address, QStringLiteral("address"));
    read(values.phone, QStringLiteral("phone"));
    read(values.sex, QStringLiteral("sex"));

    // A search during the animation lets it run on from where the bar stands.
    if (Web)
        Web->hide();
    P1->show();
    if (!Timer1->isActive())
        Timer1->start();

    const QString path = ViewPagePath(m_app.programFolder);
    const PageLayout layout = Option2->isChecked() ? PageLayout::Style2Layout : PageLayout::Style1Layout;
    // A view page that cannot be written is the one step not passed over: the view would go on to show
    // the previous card as if it were this one. The user is told once, and the view is left empty.
    try {
        WriteProfilePage(layout, values, path);
    } catch (const std::exception& error) {
        PageNotWritten(FailurePolicy::describe(error));
        Skip([&] { FillNameList(); });
        return;
    }
    Skip([&] { ShowPage(path); });
    Skip([&] { FillNameList(); });
}

void Form2::PageNotWritten(const QString& reason)
{
    // The animation ends first: its ticks would reveal the view while the message is open.
    Timer1->stop();
    P1->setValue(0);
    P1->hide();
    if (Web) {
        WebView->clear();
        Web->hide();
    }
    m_app.user.setBusyCursor(false);
    m_app.user.report(reason);
}

void Form2::ShowPage(const QString& path)
{
    if (!Web) {
        try {
            WebView = MakePageView(m_app.programFolder, this);
        } catch (const std::exception& error) {
            // A program folder without its page-view library: the search says so instead of showing nothing.
            PageNotWritten(FailurePolicy::describe(error));
            return;
        }
        Web = Placed(WebView->widget(), "Web", 480, 2160, 13695, 8295);
        Web->hide();
        FitViewToWindow();
    }
    WebView->showFile(path);
}

void Form2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitViewToWindow();
}

void Form2::FitViewToWindow()
{
    if (!Web)
        return;
    const QRect designed = TwipsRect(480, 2160, 13695, 8295);
    constexpr int Margin = 8;
    constexpr int Smallest = 120;
    const int width =
        std::max(Smallest, std::min(designed.width(), this->width() - designed.left() - Margin));
    const int height =
        std::max(Smallest, std::min(designed.height(), this->height() - designed.top() - Margin));
    Web->setGeometry(designed.left(), designed.top(), width, height);
}

void Form2::Timer1_Timer()
{
    m_app.user.setBusyCursor(true);
    P1->setValue(P1->value() + 10);
    if (P1->value() >= 100) {
        Timer1->stop();
        P1->setValue(0);
        P1->hide();
        if (Web)
            Web->show();
        m_app.user.setBusyCursor(false);
    }
}
