#include "splash_window.h"

#include "app/dialog_border.h"
#include "app/first_account_window.h"
#include "app/window_registry.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/settings.h"
#include "profiles/page_view.h"
#include "ui/app_context.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/profile_records_wait.h"
#include "ui/user_interaction.h"
#include "ui/window_set.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace {

const QColor White(255, 255, 255);

// The design's Times New Roman, falling back to a serif face (Nimbus Roman, say) where it is missing.
QFont TimesFont(double points)
{
    QFont font = DesignFont(QStringLiteral("Times New Roman"), points, true);
    font.setStyleHint(QFont::Serif);
    return font;
}

// A label whose text is wider in this machine's font than in the design grows about its centre, as far as
// the frame allows, instead of cutting the text off.
void FitWidthToText(QLabel* label, const QWidget* frame)
{
    const int wanted = label->sizeHint().width();
    if (wanted <= label->width())
        return;
    const int inner = frame->width() - 2 * 2;
    const int width = std::min(wanted, inner);
    const int centre = label->geometry().center().x();
    const int left = std::clamp(centre - width / 2, 2, frame->width() - 2 - width);
    label->setGeometry(left, label->y(), width, label->height());
}

// The locale's long time pattern without its time-zone field, as the general date form shows it.
QString LongTimePattern(const QLocale& locale)
{
    QString pattern = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    return pattern.replace(zone, QStringLiteral(" ")).trimmed();
}

// What the user can do about a database that cannot be opened. Only a file the password does not open
// points at the password setting; only a file that may be damaged points at a backup.
QString StartFailureAdvice(const std::exception& error)
{
    const auto* databaseError = dynamic_cast<const DatabaseError*>(&error);
    switch (databaseError ? databaseError->kind() : DatabaseError::Kind::Other) {
    case DatabaseError::Kind::Settings:
        return QStringLiteral("Put the settings file %1 with the database's [database] password back beside "
                              "the program.")
            .arg(SettingsFileName);
    case DatabaseError::Kind::Locked:
        return QStringLiteral("Close the other program that uses the database (another Vitacard, or the "
                              "sqlcipher shell), then start Vitacard again.");
    case DatabaseError::Kind::ReadOnly:
        return QStringLiteral("Vitacard keeps its cards in its own folder and must be able to write there: "
                              "make the folder and the database file writable for you, or install Vitacard "
                              "into a folder of your own.");
    case DatabaseError::Kind::Unreadable:
        return QStringLiteral("Check the database password in %1 beside the program, or restore the database "
                              "file from a backup.")
            .arg(SettingsFileName);
    case DatabaseError::Kind::Damaged:
        return QStringLiteral("Restore the database file from a backup.");
    case DatabaseError::Kind::Missing:
    case DatabaseError::Kind::Other:
        break;
    }
    return QStringLiteral("Check that the program folder and its files are in order.");
}

QString StartFailureMessage(const QString& path, const std::exception& error)
{
    return QStringLiteral(
               "Vitacard cannot open its database file %1.\n\n%2\n\n%3\n\nVitacard will now close.")
        .arg(QDir::toNativeSeparators(path), FailurePolicy::describe(error), StartFailureAdvice(error));
}

QString ServerStartFailureMessage(const QString& reason)
{
    return QStringLiteral("Vitacard cannot open its database on the database server.\n\n%1\n\nCheck the "
                          "[database] connection setting in %2 beside the program, the server, and your "
                          "password file.\n\nVitacard will now close.")
        .arg(reason, SettingsFileName);
}

} // namespace

QString GeneralDateText(const QDateTime& moment, const QLocale& locale)
{
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    const QTime time = moment.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + u' ' + locale.toString(time, LongTimePattern(locale));
}

frmSplash::frmSplash(AppContext& app, QWidget* parent)
    : QWidget(parent, BorderlessWindowFlags(TaskBar::Hidden)), m_app(app)
{
    // The load step's opening runs while the window is made: the key derivation alone takes about as long.
    m_app.db.beginOpeningProgramDatabase(m_app.programFolder);
    setObjectName(QStringLiteral("frmSplash"));
    SetBackground(this, White);

    Frame1 = Placed(new QFrame(this), QStringLiteral("Frame1"), 360, 0, 3825, 2235);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    SetBackground(Frame1, White);

    Label1 = Placed(new QLabel(QStringLiteral("TAVREL Info Line"), Frame1), QStringLiteral("Label1"), 480,
                    120, 2775, 615);
    Label1->setFont(TimesFont(18));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetTextColour(Label1, QColor(0, 0, 255));
    SetBackground(Label1, White);

    Label3 = Placed(new QLabel(Frame1), QStringLiteral("Label3"), 240, 600, 3255, 495);
    Label3->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, false));
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetBackground(Label3, White);

    Label2 = Placed(new QLabel(QStringLiteral(" "), Frame1), QStringLiteral("Label2"), 1920, 1560, 45, 225);
    Label2->setFont(TimesFont(9.75));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetTextColour(Label2, QColor(128, 128, 128));
    SetBackground(Label2, White);

    lblWaiting = Placed(new QLabel(QStringLiteral("Waiting for the database file, which another program may "
                                                  "be using..."),
                                   Frame1),
                        QStringLiteral("lblWaiting"), 60, 1095, 3705, 450);
    lblWaiting->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, false));
    // Two lines in the band between the subtitle and the date: one is too narrow for it.
    lblWaiting->setWordWrap(true);
    lblWaiting->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetBackground(lblWaiting, White);
    lblWaiting->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);

    FitClientInsideBorder(this, 4440, 2385);
    CentreOnScreen(this);

    Form_Load();
    if (!m_startFailed)
        Timer1->start();
}

void frmSplash::Form_Load()
{
    Label3->setText(QStringLiteral("          Adding and Searching For Vitacard"));
    FitWidthToText(Label1, Frame1);
    FitWidthToText(Label3, Frame1);
    Label2->setText(GeneralDateText(QDateTime::currentDateTime(), QLocale::system()));
    Label2->adjustSize();
    // The date sizes the label to the right of its designed left edge; keep it inside the frame.
    const int overflow = Label2->geometry().right() - (Frame1->width() - Frame1->frameWidth() - 4);
    if (overflow > 0)
        Label2->move(std::max(Frame1->frameWidth(), Label2->x() - overflow), Label2->y());
    OpenOrCreateDatabase();
}

// A first run (no database file yet) creates the encrypted database; any database that exists but cannot
// be opened is reported once, and the program ends instead of starting with windows that fail later. With a
// database server in the setting, connecting makes the tables of an empty database, and a server that
// cannot be reached or a database that is not Vitacard's is reported the same way.
void frmSplash::OpenOrCreateDatabase()
{
    // The window is made ready to show while the opening runs (the system's window made, not shown).
    ensurePolished();
    create();
    try {
        if (!m_app.db.programDatabaseOpened(WaitingShownAfterMs))
            WaitVisiblyForTheDatabase();
        m_app.db.OpenProgramDatabase(m_app.programFolder);
    } catch (const std::exception& error) {
        m_startFailed = true;
        const bool onServer = m_app.db.configuredEngine() == DatabaseEngine::Server;
        const QString path = m_app.programFolder + QDir::separator() + DatabaseFileName;
        m_app.user.report(onServer ? ServerStartFailureMessage(FailurePolicy::describe(error))
                                   : StartFailureMessage(path, error));
        m_app.db.CloseDatabase();
    }
}

// Another program that holds the database file is waited for (ten seconds by default): meanwhile the splash
// shows early, saying what the program waits for, under the busy cursor. Nothing in it takes input.
void frmSplash::WaitVisiblyForTheDatabase()
{
    lblWaiting->show();
    show();
    raise();
    m_app.user.setBusyCursor(true);
    const auto done = qScopeGuard([this] {
        m_app.user.setBusyCursor(false);
        lblWaiting->hide();
    });
    do
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (!m_app.db.programDatabaseOpened(15));
}

void frmSplash::Timer1_Timer()
{
    if (m_startFailed)
        return;
    ++SplashTicks;
    if (SplashTicks > 48) {
        if (CardsUnreadable())
            return;
        RunReported(m_app.user, [&] {
            m_app.windows.unload(WindowName::frmSplash);
            // With no account to sign in with, the first one is made before the sign-in window.
            const QString next =
                HasSignInAccount(m_app.db.AccountRecords()) ? WindowName::frmLogin : WindowName::FirstAccount;
            // A read of the cards that fails after this is reported when it ends.
            WatchProfileRecords(m_app, m_app.windows.show(next));
        });
        // The page view's library links while the user signs in, so that the first search waits for none
        // of it.
        PreloadPageViewLibrary();
    }
}

// The cards are read on a thread from the opening on (most of a second at a million). A read that has
// failed by the end of the splash refuses the start as an opening that fails does; one still under way is
// left to the watch that the sign-in window runs with.
bool frmSplash::CardsUnreadable()
{
    if (!m_app.db.profileRecordsRead())
        return false;
    try {
        m_app.db.ProfileRecords();
        return false;
    } catch (const std::exception& error) {
        m_startFailed = true;
        Timer1->stop();
        const bool onServer = !m_app.db.DbConnection().has_value();
        const QString path = m_app.programFolder + QDir::separator() + DatabaseFileName;
        m_app.user.report(onServer ? ServerStartFailureMessage(FailurePolicy::describe(error))
                                   : StartFailureMessage(path, error));
        m_app.db.CloseDatabase();
        return true;
    }
}

void frmSplash::closeEvent(QCloseEvent* event)
{
    // The splash goes by itself; a close from the window system would leave the program with no window.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    Timer1->stop();
    event->accept();
}

void frmSplash::paintEvent(QPaintEvent*)
{
    PaintDialogBorder(this);
}
