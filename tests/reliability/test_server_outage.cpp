// A database server that goes away in the middle of a burst of stores (stopped at once, as by a power cut):
// nothing acknowledged is lost, the store in progress fails with a message that says so, the next ones fail
// while the server is away, and the first one after it is back connects again and stores the record that
// was still pending. A server restarted while the program is idle costs no step at all, and a connection
// that stalls (a proxy that stops forwarding, which TCP itself cannot notice) becomes a message instead of
// a frozen window. Each test starts a server of its own, so that stopping it disturbs no other test.
#include "data/database.h"
#include "data/database_error.h"
#include "data/postgres_engine.h"
#include "data/schema.h"
#include "support/test_server.h"
#include "writer_pattern.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A TCP proxy on 127.0.0.1 in front of the server's port that can stop forwarding at once, both ways and
// for new connections too, while keeping every socket open: the way a stalled link or a hung middlebox
// looks to the program (its own kernel still acknowledges everything, so TCP timeouts never fire).
class StallingProxy
{
public:
    explicit StallingProxy(int upstreamPort) : m_upstream(upstreamPort)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 16) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("the proxy cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { forward(); });
    }
    ~StallingProxy()
    {
        m_stop = true;
        m_thread.join();
        for (const auto& [a, b] : m_pairs) {
            close(a);
            close(b);
        }
        close(m_listener);
    }
    int port() const { return m_port; }
    void stall() { m_stalled = true; }
    void resume() { m_stalled = false; }

private:
    void forward()
    {
        while (!m_stop) {
            if (m_stalled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            std::vector<pollfd> entries{{m_listener, POLLIN, 0}};
            for (const auto& [a, b] : m_pairs) {
                entries.push_back({a, POLLIN, 0});
                entries.push_back({b, POLLIN, 0});
            }
            if (poll(entries.data(), nfds_t(entries.size()), 20) <= 0 || m_stalled)
                continue;
            if (entries[0].revents & POLLIN)
                accept();
            for (std::size_t i = 1; i < entries.size(); ++i) {
                if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const auto& pair = m_pairs[(i - 1) / 2];
                const int from = entries[i].fd;
                const int to = from == pair.first ? pair.second : pair.first;
                char buffer[65536];
                const ssize_t got = read(from, buffer, sizeof buffer);
                if (got <= 0) {
                    shutdown(to, SHUT_WR);
                    continue;
                }
                for (ssize_t sent = 0; sent < got;) {
                    const ssize_t n = send(to, buffer + sent, std::size_t(got - sent), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += n;
                }
            }
        }
    }
    void accept()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(m_upstream));
        if (client < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            close(server);
            return;
        }
        m_pairs.emplace_back(client, server);
    }

    int m_upstream;
    int m_listener = -1;
    int m_port = 0;
    std::vector<std::pair<int, int>> m_pairs;
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// What `step` through the stalled link said, and after how long (also in the test's log).
struct Said
{
    QString message;
    qint64 ms = 0;
};
template <typename Step> Said MessageOf(const char* what, Step step)
{
    QElapsedTimer timer;
    timer.start();
    Said said;
    try {
        step();
    } catch (const DatabaseError& error) {
        said.message = error.message();
    }
    said.ms = timer.elapsed();
    qInfo().noquote() << what << "through the stalled link became a message after" << said.ms
                      << "ms:" << said.message;
    return said;
}

int Count(const TestServerDatabase& database, const QString& key)
{
    int count = 0;
    for (const std::vector<Value>& row : database.rows(QStringLiteral("vitacard")))
        count += row[0] == Value(key);
    return count;
}

} // namespace

class TestServerOutage : public QObject
{
    Q_OBJECT

private slots:
    void serverStoppedDuringABurstLosesNothingAcknowledged()
    {
        // The test helpers work on this server while it lives.
        OwnTestServer server;
        QVERIFY(server.started());
        TestServerDatabase database;
        Database db;
        db.setEndProcessHook({});
        db.OpenServerDatabase(database.setting());
        RecordSet& profiles = db.ProfileRecords();

        QProcess kill;
        WriterPattern::Burst burst = WriterPattern::storeUntilFailure(profiles, 50, [&] {
            kill.start(TestServer::script(), {QStringLiteral("kill"), server.state()});
        });
        const QString& failure = burst.failure;
        const QString& inFlight = burst.inFlight;
        QVERIFY(kill.waitForFinished(60'000));
        QCOMPARE(kill.exitCode(), 0);
        QVERIFY2(burst.acknowledged.size() >= 50, qPrintable(failure));
        QVERIFY2(failure.contains(QLatin1String("was lost")), qPrintable(failure));
        QVERIFY2(!failure.contains(QLatin1String("burst-")), qPrintable(failure)); // no card in the message
        // The record in progress is still there to be stored.
        qInfo().noquote() << burst.acknowledged.size()
                          << "stores acknowledged before the cut; it said:" << failure;
        QVERIFY(profiles.HasPendingChange());
        QCOMPARE(profiles.Field(QStringLiteral("Name")), Value(inFlight));

        // While the server is away, each try says it cannot be reached.
        try {
            profiles.Update();
            QFAIL("a store succeeded with the server stopped");
        } catch (const DatabaseError& error) {
            QVERIFY2(error.message().contains(QLatin1String("cannot reach")), qPrintable(error.message()));
        }
        QVERIFY(server.resume());

        // Back: the pending record is stored, and the burst goes on.
        WriterPattern::storeAfterReturn(profiles, burst);

        QMap<QString, int> stored;
        for (const std::vector<Value>& row : database.rows(QStringLiteral("vitacard"))) {
            QVERIFY(row[0]);
            QVERIFY2(row == *WriterPattern::fields(*row[0]),
                     qPrintable(QStringLiteral("half record: ") + *row[0]));
            ++stored[*row[0]];
        }
        const QString fault = WriterPattern::burstFault(burst, stored);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // Another program opening now sees every record.
        Database other;
        other.setEndProcessHook({});
        other.OpenServerDatabase(database.setting());
        QVERIFY(other.ProfileRecords().RecordCount() >= burst.acknowledged.size());
    }

    void restartedServerCostsNoStep()
    {
        OwnTestServer server;
        QVERIFY(server.started());
        TestServerDatabase database;
        Database db;
        db.setEndProcessHook({});
        db.OpenServerDatabase(database.setting());
        RecordSet& profiles = db.ProfileRecords();
        WriterPattern::store(profiles, QStringLiteral("before-0"));

        // Restarted while the program waits for the user: its connection is gone, nothing is in progress.
        QVERIFY(server.kill());
        QVERIFY(server.resume());

        // The first step after it connects again and succeeds.
        WriterPattern::store(profiles, QStringLiteral("after-0"));
        QCOMPARE(Count(database, QStringLiteral("before-0")), 1);
        QCOMPARE(Count(database, QStringLiteral("after-0")), 1);
    }

    void stalledConnectionBecomesAMessage()
    {
        OwnTestServer server;
        QVERIFY(server.started());
        TestServerDatabase database;
        StallingProxy proxy(TestServer::port().toInt());
        // Through the proxy on the loopback address, which needs no TLS.
        const QString setting =
            QStringLiteral("hostaddr=127.0.0.1 port=%1 dbname=%2 user=vitacard passfile=%3")
                .arg(proxy.port())
                .arg(database.name(), QDir(server.state()).filePath(QStringLiteral("passfile")));
        Database db;
        db.setEndProcessHook({});
        db.OpenServerDatabase(setting);
        RecordSet& profiles = db.ProfileRecords();
        WriterPattern::store(profiles, QStringLiteral("stall-0"));

        proxy.stall();
        const auto [message, toMessage] =
            MessageOf("a store", [&] { WriterPattern::store(profiles, QStringLiteral("stall-1")); });
        QVERIFY2(!message.isEmpty(), "a store through a stalled link succeeded");
        // A guard against a hang, not a measurement: the message comes within about half a minute.
        QVERIFY2(toMessage < 60'000, qPrintable(QString::number(toMessage)));
        // Said once and clearly: the answer never came, so the store is in doubt, never "not stored" too.
        QCOMPARE(message.count(QLatin1String("may or may not have been stored")), 1);
        QVERIFY2(!message.contains(QLatin1String("nothing of it was stored")), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("no answer from the server")), qPrintable(message));
        QVERIFY(profiles.HasPendingChange());

        // While the link stays stalled, connecting again gives up too, after connect_timeout.
        QElapsedTimer timer;
        timer.start();
        try {
            profiles.Update();
            QFAIL("a store succeeded through a stalled link");
        } catch (const DatabaseError& error) {
            qInfo().noquote() << "connecting through the stalled link gave up after" << timer.elapsed()
                              << "ms:" << error.message();
            QVERIFY2(error.message().contains(QLatin1String("cannot reach")), qPrintable(error.message()));
        }

        // A connect_timeout of the user's own is used as given.
        {
            Database own;
            own.setEndProcessHook({});
            QElapsedTimer ownTimer;
            ownTimer.start();
            QString said;
            try {
                own.OpenServerDatabase(setting + QStringLiteral(" connect_timeout=2"));
            } catch (const DatabaseError& error) {
                said = error.message();
            }
            QVERIFY2(said.contains(QLatin1String("no answer within 2 seconds")), qPrintable(said));
            QVERIFY2(ownTimer.elapsed() < 9000, qPrintable(QString::number(ownTimer.elapsed())));
        }

        // The link is back: the pending record is stored by the next step. The store in doubt may reach the
        // server too, late, when the link delivers what it held back: that is why the message said so.
        proxy.resume();
        profiles.Update();
        QCOMPARE(Count(database, QStringLiteral("stall-0")), 1);
        const int stored = Count(database, QStringLiteral("stall-1"));
        QVERIFY2(stored == 1 || stored == 2, qPrintable(QString::number(stored)));
    }

    // The copy into the server (vitacard-cli copy --to-server) through a link that stalls half way: a
    // message within the silence limit, never a wait without end, and nothing of the copy stored.
    void stalledCopyBecomesAMessage_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("stallAt");
        // Far more than the sockets on the way can hold, so that the sending has to wait for the server.
        QTest::newRow("while sending") << 200'000 << 1000;
        // Everything sent: the wait is for the server's answer, with nothing left to send.
        QTest::newRow("while waiting for the answer") << 1000 << 1000;
    }

    void stalledCopyBecomesAMessage()
    {
        QFETCH(int, rows);
        QFETCH(int, stallAt);
        OwnTestServer server;
        QVERIFY(server.started());
        TestServerDatabase database;
        StallingProxy proxy(TestServer::port().toInt());
        const QString setting =
            QStringLiteral("hostaddr=127.0.0.1 port=%1 dbname=%2 user=vitacard passfile=%3")
                .arg(proxy.port())
                .arg(database.name(), QDir(server.state()).filePath(QStringLiteral("passfile")));
        const std::unique_ptr<PostgresEngine> engine = PostgresEngine::connect(setting);
        const TableShape cards = Schema::shape(Schema::Profiles);
        const TableShape shapes[] = {cards, Schema::shape(Schema::Accounts)};
        engine->prepareTables(shapes);

        const std::string text(200, 'x');
        const std::vector<StoredValue> row(std::size_t(cards.columns.size()), StoredValue(text));
        const PostgresEngine::TableStream content[] = {{cards,
                                                        [&](const PostgresEngine::RowSink& put) {
                                                            for (int i = 0; i < rows; ++i) {
                                                                if (i == stallAt)
                                                                    proxy.stall();
                                                                put(row);
                                                            }
                                                            if (stallAt >= rows)
                                                                proxy.stall();
                                                        },
                                                        false}};
        const auto [message, toMessage] = MessageOf("a copy", [&] { engine->copyIntoEmptyTables(content); });
        QVERIFY2(!message.isEmpty(), "a copy through a stalled link succeeded");
        QVERIFY2(toMessage < 60'000, qPrintable(QString::number(toMessage)));
        QVERIFY2(message.contains(QLatin1String("no answer from the server")), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("nothing of it was stored")), qPrintable(message));
        proxy.resume();
        QCOMPARE(database.rows(QStringLiteral("vitacard")).size(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestServerOutage)
#include "test_server_outage.moc"
