// The splash window: opens the database at start-up, then hands over to the sign-in window.
#pragma once

#include <QWidget>

struct AppContext;
class QDateTime;
class QFrame;
class QLabel;
class QLocale;
class QTimer;

// The general date form of `locale`: the short date, a space and the long time (without a time zone);
// at exactly midnight the date alone.
QString GeneralDateText(const QDateTime& moment, const QLocale& locale);

class frmSplash : public QWidget
{
    Q_OBJECT

public:
    explicit frmSplash(AppContext& app, QWidget* parent = nullptr);

    // Whether the load step found no usable database and ended the program.
    bool startFailed() const { return m_startFailed; }

    QFrame* Frame1;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label2;
    // Shown only while the opening waits for a database file that another program holds.
    QLabel* lblWaiting;
    QTimer* Timer1;
    qint16 SplashTicks = 0;
    // How long the opening may take before the window shows that the program waits (the key derivation
    // alone takes a few tenths of a second on a slow machine).
    static constexpr int WaitingShownAfterMs = 600;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();
    void OpenOrCreateDatabase();
    void WaitVisiblyForTheDatabase();
    void Timer1_Timer();
    bool CardsUnreadable();

    AppContext& m_app;
    bool m_startFailed = false;
};
