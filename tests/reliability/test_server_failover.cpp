// An office server with a synchronous streaming standby (the failover_pair fixture: pg_basebackup -R, and
// synchronous_standby_names on the primary), and the program's setting naming both with
// target_session_attrs=read-write. The primary is stopped at once in the middle of a burst of stores; while
// only the read-only standby is left, no step writes anywhere; once the standby is promoted, the next step
// connects to it, and every card the program saw acknowledged is there.
#include "data/database.h"
#include "data/database_error.h"
#include "support/test_server.h"
#include "writer_pattern.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTest>

namespace {

// A state folder's `server` file: the server's folder and port.
QString ServerValue(const QString& state, const QString& key)
{
    QFile file(QDir(state).filePath(QStringLiteral("server")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1).remove(u'\'');
    return QString();
}

QMap<QString, int> StoredKeys(const QString& setting)
{
    QMap<QString, int> stored;
    RawServerConnection conn(setting);
    for (const std::vector<Value>& row :
         RawServerConnection::rows(conn.exec(QStringLiteral("SELECT \"Name\" FROM \"vitacard\""))))
        ++stored[row[0].value_or(QString())];
    return stored;
}

} // namespace

class TestServerFailover : public QObject
{
    Q_OBJECT

private slots:
    void standbyTakesOverWithEveryAcknowledgedCard()
    {
        const QString primary = qEnvironmentVariable("VITACARD_FAILOVER_PRIMARY");
        const QString standby = qEnvironmentVariable("VITACARD_FAILOVER_STANDBY");
        QVERIFY2(QFile::exists(QDir(standby).filePath(QStringLiteral("connection"))),
                 "the primary and standby servers are not running");
        // The test's database is made on the primary; the standby receives it.
        qputenv("VITACARD_TEST_SERVER", primary.toUtf8());
        TestServerDatabase database;
        const QString passfile = QDir(primary).filePath(QStringLiteral("passfile"));
        const QString setting =
            QStringLiteral("host=%1/socket,%2/socket port=%3,%4 dbname=%5 user=vitacard passfile=%6 "
                           "target_session_attrs=read-write")
                .arg(ServerValue(primary, QStringLiteral("base")),
                     ServerValue(standby, QStringLiteral("base")),
                     ServerValue(primary, QStringLiteral("port")),
                     ServerValue(standby, QStringLiteral("port")), database.name(), passfile);
        const QString onStandby =
            QStringLiteral("host=%1/socket port=%2 dbname=%3 user=vitacard passfile=%4")
                .arg(ServerValue(standby, QStringLiteral("base")),
                     ServerValue(standby, QStringLiteral("port")), database.name(), passfile);

        Database db;
        db.setEndProcessHook({});
        db.OpenServerDatabase(setting);
        RecordSet& profiles = db.ProfileRecords();

        QProcess kill;
        WriterPattern::Burst burst = WriterPattern::storeUntilFailure(profiles, 50, [&] {
            kill.start(TestServer::script(), {QStringLiteral("kill"), primary});
        });
        QVERIFY(kill.waitForFinished(60'000));
        QCOMPARE(kill.exitCode(), 0);
        QVERIFY2(burst.acknowledged.size() >= 50, qPrintable(burst.failure));
        qInfo().noquote() << burst.acknowledged.size()
                          << "stores acknowledged before the primary stopped; it said:" << burst.failure;

        // Only the standby is left, and it takes no writes: no step writes there.
        try {
            profiles.Update();
            QFAIL("a store succeeded with only the read-only standby running");
        } catch (const DatabaseError& error) {
            qInfo().noquote() << "before the promotion:" << error.message();
        }

        QVERIFY(TestServer::runScript({QStringLiteral("promote"), standby}));
        // The next step connects to the promoted standby and stores the pending card; the burst goes on.
        WriterPattern::storeAfterReturn(profiles, burst);

        const QMap<QString, int> stored = StoredKeys(onStandby);
        const QString fault = WriterPattern::burstFault(burst, stored);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // A program starting now opens the promoted standby through the same setting.
        Database other;
        other.setEndProcessHook({});
        other.OpenServerDatabase(setting);
        int rows = 0;
        for (const int count : stored)
            rows += count;
        QCOMPARE(other.ProfileRecords().RecordCount(), rows);
    }
};

QTEST_GUILESS_MAIN(TestServerFailover)
#include "test_server_failover.moc"
