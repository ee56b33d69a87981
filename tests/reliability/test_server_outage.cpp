// A database server that goes away in the middle of a burst of stores (stopped at once, as by a power cut):
// nothing acknowledged is lost, the store in progress fails with a message that says so, the next ones fail
// while the server is away, and the first one after it is back connects again and stores the record that
// was still pending. The test starts a server of its own, so that stopping it disturbs no other test.
#include "data/database.h"
#include "data/database_error.h"
#include "support/test_server.h"
#include "writer_pattern.h"

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool RunScript(const QString& command, const QString& state)
{
    QProcess script;
    script.start(TestServer::script(), {command, state});
    return script.waitForFinished(120'000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

// The server of this test, stopped and removed whatever happens.
struct OwnServer
{
    QTemporaryDir folder;
    QString state = folder.filePath(QStringLiteral("server"));
    bool started = RunScript(QStringLiteral("start"), state);
    ~OwnServer() { RunScript(QStringLiteral("stop"), state); }
};

} // namespace

class TestServerOutage : public QObject
{
    Q_OBJECT

private slots:
    void serverStoppedDuringABurstLosesNothingAcknowledged()
    {
        OwnServer server;
        QVERIFY(server.started);
        // This process uses no other server: the test helpers work on this one.
        qputenv("VITACARD_TEST_SERVER", server.state.toUtf8());
        TestServerDatabase database;
        Database db;
        db.setEndProcessHook({});
        db.OpenServerDatabase(database.setting());
        RecordSet& profiles = db.ProfileRecords();

        QStringList acknowledged;
        QString failure;
        QString inFlight;
        QProcess kill;
        for (int sequence = 0; sequence < 100'000 && failure.isEmpty(); ++sequence) {
            if (sequence == 50)
                kill.start(TestServer::script(), {QStringLiteral("kill"), server.state});
            const QString key = WriterPattern::key(QStringLiteral("burst"), sequence);
            try {
                WriterPattern::store(profiles, key);
                acknowledged << key;
            } catch (const DatabaseError& error) {
                failure = error.message();
                inFlight = key;
            }
        }
        QVERIFY(kill.waitForFinished(60'000));
        QCOMPARE(kill.exitCode(), 0);
        QVERIFY2(acknowledged.size() >= 50, qPrintable(failure));
        QVERIFY2(failure.contains(QLatin1String("was lost")), qPrintable(failure));
        QVERIFY2(!failure.contains(QLatin1String("burst-")), qPrintable(failure)); // no card in the message
        // The record in progress is still there to be stored.
        qInfo().noquote() << acknowledged.size() << "stores acknowledged before the cut; it said:" << failure;
        QVERIFY(profiles.HasPendingChange());
        QCOMPARE(profiles.Field(QStringLiteral("Name")), Value(inFlight));

        // While the server is away, each try says it cannot be reached.
        try {
            profiles.Update();
            QFAIL("a store succeeded with the server stopped");
        } catch (const DatabaseError& error) {
            QVERIFY2(error.message().contains(QLatin1String("cannot reach")), qPrintable(error.message()));
        }
        QVERIFY(RunScript(QStringLiteral("resume"), server.state));

        // Back: the pending record is stored, and the burst goes on.
        profiles.Update();
        acknowledged << inFlight;
        for (int sequence = 0; sequence < 20; ++sequence) {
            const QString key = WriterPattern::key(QStringLiteral("after"), sequence);
            WriterPattern::store(profiles, key);
            acknowledged << key;
        }

        QMap<QString, int> stored;
        for (const std::vector<Value>& row : database.rows(QStringLiteral("vitacard"))) {
            QVERIFY(row[0]);
            QVERIFY2(row == *WriterPattern::fields(*row[0]),
                     qPrintable(QStringLiteral("half record: ") + *row[0]));
            ++stored[*row[0]];
        }
        for (const QString& key : acknowledged)
            QVERIFY2(stored.value(key) >= 1, qPrintable(QStringLiteral("acknowledged but lost: ") + key));
        // Only the record whose store was cut off may be there twice: its first store may have reached the
        // server before the answer was lost.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QVERIFY2(it.value() == 1 || it.key() == inFlight, qPrintable(it.key()));
        QCOMPARE(stored.size(), acknowledged.size());

        // Another program opening now sees every record.
        Database other;
        other.setEndProcessHook({});
        other.OpenServerDatabase(database.setting());
        QVERIFY(other.ProfileRecords().RecordCount() >= acknowledged.size());
    }
};

QTEST_GUILESS_MAIN(TestServerOutage)
#include "test_server_outage.moc"
