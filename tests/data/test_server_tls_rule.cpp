// A database server not on this computer is reached only with sslmode=verify-full, and that is decided
// before any connection is begun: also when the address comes from the environment or a service file.
#include "data/database_error.h"
#include "data/postgres_engine.h"
#include "data/server_connection_policy.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

// Checks when a server counts as being elsewhere and what is then asked of its connection. One
// test goes through PostgresEngine::connect with the target hidden in libpq's environment
// variables or a service file, while a listener on this computer shows whether a connection was
// begun. The other calls the ServerConnection functions on plain host, hostaddr and sslmode texts,
// with no network. Both run once for each row of their _data slot, and a refusal arrives as a
// DatabaseError whose message is examined.
class TestServerTlsRule : public QObject
{
    Q_OBJECT

private slots:
    void decidedBeforeConnecting_data();
    void decidedBeforeConnecting();
    void remoteTarget_data();
    void remoteTarget();
};

// No setting here names a host, so a rule that looked at the setting string alone would see
// nothing elsewhere and let the connection start.
void TestServerTlsRule::decidedBeforeConnecting_data()
{
    // The server is this computer's 127.0.0.1 under an IPv4-mapped IPv6 address, which the rule takes for
    // another computer: it is reachable, so a connection begun too early is seen by the listener.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("environment"); // NAME=value; <port> and <services> are filled in
    QTest::newRow("PGHOSTADDR") << "dbname=vitacard user=vitacard"
                                << QStringList{"PGHOSTADDR=::ffff:127.0.0.1", "PGPORT=<port>"};
    QTest::newRow("PGHOST") << "dbname=vitacard user=vitacard"
                            << QStringList{"PGHOST=::ffff:127.0.0.1", "PGPORT=<port>"};
    // The port is absent from this row's environment because the service file carries it together
    // with the address.
    QTest::newRow("service= in the setting")
        << "service=cards dbname=vitacard user=vitacard" << QStringList{"PGSERVICEFILE=<services>"};
    QTest::newRow("PGSERVICE") << "dbname=vitacard user=vitacard"
                               << QStringList{"PGSERVICEFILE=<services>", "PGSERVICE=cards"};
    // In libpq, require encrypts but does not check the server's name, so it must end in the same
    // refusal as the rows without a mode.
    QTest::newRow("PGSSLMODE=require is not enough")
        << "dbname=vitacard user=vitacard"
        << QStringList{"PGHOSTADDR=::ffff:127.0.0.1", "PGPORT=<port>", "PGSSLMODE=require"};
}

// The order matters: listener first, for its port number, then the service file, then the
// environment, and only then the connection attempt.
void TestServerTlsRule::decidedBeforeConnecting()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, environment);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(listener.serverPort());
    QTemporaryDir folder;
    const QString services = folder.filePath(QStringLiteral("pg_service.conf"));
    {
        // The block closes the file, which puts its bytes on disk before libpq reads it.
        QFile file(services);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[cards]\nhostaddr=::ffff:127.0.0.1\nport=" + port + "\nconnect_timeout=2\n");
    }
    QStringList names;
    for (QString entry : environment) {
        entry.replace(QStringLiteral("<port>"), QString::fromLatin1(port))
            .replace(QStringLiteral("<services>"), services);
        // Splits at the first equals sign: PGPORT=5000 would give the name PGPORT and the value
        // 5000.
        const qsizetype equals = entry.indexOf(u'=');
        names << entry.left(equals);
        qputenv(entry.left(equals).toLatin1().constData(), entry.mid(equals + 1).toUtf8());
    }
    // Stays empty if connect succeeds, and the check for sslmode=verify-full below then fails.
    QString message;
    try {
        PostgresEngine::connect(setting + QStringLiteral(" connect_timeout=2"));
    } catch (const DatabaseError& error) {
        message = error.message();
    }
    // The environment belongs to the whole process, so it is cleared before the checks: a failing
    // QVERIFY2 returns at once and would leave the variables to the next row.
    for (const QString& name : names)
        qunsetenv(name.toLatin1().constData());
    QVERIFY2(message.contains(QLatin1String("sslmode=verify-full")), qPrintable(message));
    QTest::qWait(100);
    // Looks at connections already taken in, then waits up to 100 ms more for a late one.
    QVERIFY2(!listener.hasPendingConnections() && !listener.waitForNewConnection(100),
             "a connection was begun before the rule was checked");
}

void TestServerTlsRule::remoteTarget_data()
{
    // The rule on the options alone: hostaddr wins over host where it is given, and one server elsewhere
    // in a list is enough to ask for TLS.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("hostaddr");
    QTest::addColumn<QString>("sslmode");
    QTest::addColumn<QString>("remote"); // empty: all on this computer
    QTest::addColumn<bool>("allowed");
    QTest::newRow("default socket") << ""
                                    << ""
                                    << ""
                                    << "" << true;
    QTest::newRow("socket folder") << "/run/postgresql"
                                   << ""
                                   << ""
                                   << "" << true;
    QTest::newRow("abstract socket") << "@cards"
                                     << ""
                                     << ""
                                     << "" << true;
    QTest::newRow("localhost, any case") << "LocalHost"
                                         << ""
                                         << "disable"
                                         << "" << true;
    QTest::newRow("loopback addresses") << "127.0.0.1,::1"
                                        << ""
                                        << ""
                                        << "" << true;
    QTest::newRow("name elsewhere, address here") << "db.example"
                                                  << "127.0.0.1"
                                                  << ""
                                                  << "" << true;
    QTest::newRow("address elsewhere") << "localhost"
                                       << "192.0.2.7"
                                       << "require"
                                       << "192.0.2.7" << false;
    // The space after the comma is not part of the name: the expected target is db.example without
    // it.
    QTest::newRow("second in a list") << "localhost, db.example"
                                      << ""
                                      << ""
                                      << "db.example" << false;
    QTest::newRow("mapped IPv6 loopback") << "::ffff:127.0.0.1"
                                          << ""
                                          << ""
                                          << "::ffff:127.0.0.1" << false;
    // Still reported as remote, yet allowed: the target and the permission are separate answers.
    QTest::newRow("verified TLS") << "db.example"
                                  << ""
                                  << "verify-full"
                                  << "db.example" << true;
}

void TestServerTlsRule::remoteTarget()
{
    QFETCH(QString, host);
    QFETCH(QString, hostaddr);
    QFETCH(QString, sslmode);
    QFETCH(QString, remote);
    QFETCH(bool, allowed);
    QCOMPARE(ServerConnection::RemoteTarget(host, hostaddr), remote);
    QMap<QByteArray, QString> options{{"host", host}, {"hostaddr", hostaddr}};
    // An empty column means the option was not given, so the key is left out instead of being set
    // to an empty text.
    if (!sslmode.isEmpty())
        options.insert("sslmode", sslmode);
    bool refused = false;
    try {
        ServerConnection::RequireVerifiedTls(options);
    } catch (const DatabaseError& error) {
        refused = true;
        // The message has to name the server that caused the refusal, not merely the rule.
        QVERIFY2(error.message().contains(remote), qPrintable(error.message()));
    }
    QCOMPARE(!refused, allowed);
}

QTEST_GUILESS_MAIN(TestServerTlsRule)
#include "test_server_tls_rule.moc"
