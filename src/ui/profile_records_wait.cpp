#include "profile_records_wait.h"

#include "data/database.h"
#include "data/database_error.h"
#include "ui/app_context.h"
#include "ui/user_interaction.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

// Reports a failed read once and closes the database, which ends the program; false when the read failed.
bool ReportedUnlessRead(AppContext& app)
{
    try {
        app.db.ProfileRecords();
        return true;
    } catch (const DatabaseError& error) {
        app.user.report(
            QStringLiteral("Vitacard cannot read its cards.\n\n%1\n\nRestore the database file from a "
                           "backup.\n\nVitacard will now close.")
                .arg(error.message()));
        app.db.CloseDatabase();
        return false;
    }
}

} // namespace

bool WaitForProfileRecords(AppContext& app)
{
    if (!app.db.profileRecordsRead()) {
        app.user.setBusyCursor(true);
        // The windows go on painting, and the pointer shows the hourglass, until the read has ended; what the
        // user types meanwhile waits for it.
        while (!app.db.profileRecordsRead()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(5);
        }
        app.user.setBusyCursor(false);
    }
    return ReportedUnlessRead(app);
}

void WatchProfileRecords(AppContext& app, QObject* owner)
{
    if (app.db.profileRecordsRead())
        return;
    // No signal comes from the reading thread; a look every 25 ms costs nothing and needs no locking.
    auto* timer = new QTimer(owner);
    timer->setInterval(25);
    QObject::connect(timer, &QTimer::timeout, timer, [&app, timer] {
        if (!app.db.profileRecordsRead())
            return;
        timer->stop();
        timer->deleteLater();
        ReportedUnlessRead(app);
    });
    timer->start();
}
