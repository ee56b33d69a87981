// Start-up on a database server through the whole program: the first run on an empty server database,
// a verified TLS connection, and the orderly end, with one message that says why, on every setting or
// server the program must refuse.
#include "accounts/sign_in_window.h"
#include "app/first_account_window.h"
#include "app/program.h"
#include "app/shell_test_helpers.h"
#include "app/splash_window.h"
#include "app/window_registry.h"
#include "data/password_hash.h"
#include "data/settings.h"
#include "support/refused_start.h"
#include "support/test_program.h"
#include "support/test_server.h"
#include "support/window_bench.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

namespace {

// A password file of its own (mode 0600, as libpq wants it) for the test role, with `password`.
QString PasswordFile(const TestProgram& folder, const QString& password)
{
    // The folder is the caller's, so the path stays good only while that TestProgram lives. A
    // second call writes the same path again and replaces the content.
    const QString path = folder.filePath(QStringLiteral("pgpass"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The three stars match whatever host, port and database the connection uses; only the role
    // name is fixed, so one line serves each test database. libpq splits this line at colons, so a
    // password with a colon or a backslash would have to be escaped with a backslash first.
    file.write("*:*:*:vitacard:" + password.toUtf8() + "\n");
    // libpq ignores a password file that the group or others can read. The connection would then
    // fail for want of a password, not with the "password authentication failed" that the wrong
    // password row waits for.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Replaces the settings file in the folder that the Program under test is given, so it must run
// before start(). QVERIFY returns from this helper only: a failed write marks the test as failed,
// but the caller's next lines still run.
void WriteSetting(const TestProgram& folder, const QString& section)
{
    QVERIFY(WriteFile(folder.filePath(QStringLiteral("vitacard.ini")), section.toUtf8()));
}

// A connection over the loopback address with TLS, the server's name as its certificate gives it.
QString TlsSetting(const QString& database, const QString& hostName, const QString& authority)
{
    const QString socketSetting = TestServer::setting(database);
    // Takes everything from "passfile=" to the end of the socket setting, so it relies on that
    // being the last entry there; an entry after it would be carried into the TLS setting too.
    const QString passfile = socketSetting.mid(socketSetting.indexOf(QLatin1String("passfile=")));
    // libpq connects to hostaddr and checks the certificate against host, so a made-up host name
    // works without any name lookup. The arg() call with several strings fills all places in one
    // pass, so a percent sign inside a value is not taken for another place.
    return QStringLiteral("host=%1 hostaddr=127.0.0.1 port=%2 user=vitacard dbname=%3 sslmode=verify-full "
                          "sslrootcert=%4 %5")
        .arg(hostName, TestServer::port(), database, QDir(TestServer::tlsFolder()).filePath(authority),
             passfile);
}

} // namespace

// Each data row builds its own folder and Program, and talks to that Program through a
// ScriptedInteraction. Its messages and its count of process ends are what the tests read, so a
// start that is refused can be checked without this test process ending.
class TestServerStartUp : public QObject
{
    Q_OBJECT

private slots:
    void firstRunMakesTheTablesAndTheFirstAccount_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("Unix socket") << false;
        QTest::newRow("loopback with verified TLS") << true;
    }
    void firstRunMakesTheTablesAndTheFirstAccount()
    {
        QFETCH(bool, tls);
        TestServerDatabase server;
        TestProgram folder(false);
        const QString setting =
            tls ? TlsSetting(server.name(), QStringLiteral("vitacard.test"), QStringLiteral("ca.crt"))
                : server.setting();
        // The connection value itself contains equals signs and spaces, as in "host=... port=...",
        // so the settings reader must take everything after the first equals sign as the value.
        WriteSetting(folder, QStringLiteral("[database]\nengine=postgresql\nconnection=%1\n").arg(setting));
        ScriptedInteraction user;
        Program program(user, folder.folder());
        program.start();
        QVERIFY2(user.messages.isEmpty(), qPrintable(user.messages.join(u'\n')));
        QVERIFY(program.db().isOpen());
        QVERIFY(!QFile::exists(folder.databasePath())); // no file beside the program
        // Nothing in this test makes a table, so a vitacard table that can be read and has no rows
        // is the one start() made.
        QCOMPARE(server.rows(QStringLiteral("vitacard")).size(), std::size_t(0));

        // The ticks stand in for the splash window's waiting time; the first account window is
        // looked for only after them.
        Tick(program.windows().find<frmSplash>(WindowName::frmSplash)->Timer1, 49);
        auto* first = program.windows().find<FirstAccountWindow>(WindowName::FirstAccount);
        QVERIFY(first && first->isVisible());
        QTest::keyClicks(first->txtUserName, QStringLiteral("Ann"));
        QTest::keyClicks(first->txtPassword, QStringLiteral("s3cret"));
        QTest::keyClicks(first->txtRepeat, QStringLiteral("s3cret"));
        QTest::keyClick(first->txtRepeat, Qt::Key_Return);
        WindowBench::settle();

        // Read through the test's own access to the server, not through the program, so this shows
        // that the account really reached the database. Column 0 is compared as the name; column 1
        // goes through PasswordHash::matches, as it holds a hash and not the typed text.
        const auto accounts = server.rows(QStringLiteral("Login"));
        QCOMPARE(accounts.size(), std::size_t(1));
        QCOMPARE(accounts[0][0], Value(QStringLiteral("Ann")));
        QVERIFY(PasswordHash::matches(accounts[0][1], QStringLiteral("s3cret")));
        auto* login = program.windows().find<frmLogin>(WindowName::frmLogin);
        QVERIFY(login && login->isVisible());
        // Only the password is typed: signing in works here only if the window already has the new
        // account's name filled in.
        QTest::keyClicks(login->txtPassword, QStringLiteral("s3cret"));
        QTest::keyClick(login->txtPassword, Qt::Key_Return);
        QVERIFY(program.windows().isVisible(WindowName::MDIForm1));
        QCOMPARE(user.processEnds, 0);
    }

    void refusedSettingOrServerEndsInOrder_data()
    {
        // {db} is a new database of the test server with Vitacard's tables, {socket} its whole setting
        // over the Unix socket, {port} its loopback port, {tls} its certificate authorities' folder.
        QTest::addColumn<QString>("section");
        // A part of the expected message, not the whole. It goes through the same placeholder
        // filling as the section, so it may name the database or the port of this run.
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown engine") << "engine=mysql\nconnection={socket}"
                                        << "does not know";
        QTest::newRow("no connection") << "engine=postgresql"
                                       << "gives no [database] connection";
        // The quote before /tmp is never closed, so libpq cannot split the text into entries and
        // no server is asked.
        QTest::newRow("malformed connection") << "engine=postgresql\nconnection=host='/tmp port=5432"
                                              << "cannot be read";
        QTest::newRow("password in the setting")
            << "engine=postgresql\nconnection={socket} password=Sekr1tWord"
            << "holds a password";
        QTest::newRow("password in an address") << "engine=postgresql\nconnection=postgresql://vitacard:"
                                                   "Sekr1tWord@localhost:{port}/{db}"
                                                << "holds a password";
        QTest::newRow("wrong password") << "engine=postgresql\nconnection={socket} passfile={wrongpass}"
                                        << "password authentication failed";
        // The socket setting names a database already; the later dbname replaces it, as libpq
        // takes the last of two equal keywords.
        QTest::newRow("missing database") << "engine=postgresql\nconnection={socket} dbname=no_such_database"
                                          << "\"no_such_database\" does not exist";
        QTest::newRow("tables of another program")
            << "engine=postgresql\nconnection={socket}\n{tables:CREATE TABLE vitacard (id serial, name text)}"
            << "is not a Vitacard database";
        // The column names fit, but rowid is a plain bigint with no default or identity, so the
        // server would not number new rows. The quotes around Name and Who keep their capitals,
        // which PostgreSQL would otherwise fold to lower case.
        QTest::newRow("row id not generated")
            << "engine=postgresql\nconnection={socket}\n{tables:CREATE TABLE vitacard (rowid bigint, "
               "\"Name\" "
               "text, age text, address text, phone text, email text, sex text, \"Who\" text)}"
            << "has the columns rowid bigint, Name text";
        QTest::newRow("server not running")
            << "engine=postgresql\nconnection=host=/nonexistent/socket "
               "port={port} dbname={db}"
            << "cannot reach the database \"{db}\" on the server on the socket "
               "in /nonexistent/socket (port {port})";
        // With sslmode=require libpq encrypts but does not insist on a verified host name, which
        // is not enough for a server elsewhere.
        QTest::newRow("plain TCP to another computer")
            << "engine=postgresql\nconnection=host=192.0.2.10 port={port} dbname={db} sslmode=require"
            << "192.0.2.10 is not on this computer";
        // When both are given, libpq connects to hostaddr, whatever host says, so a check of the
        // host name alone would let this setting through.
        QTest::newRow("another computer's address behind a local name")
            << "engine=postgresql\nconnection=host=localhost hostaddr=192.0.2.10 port={port} dbname={db}"
            << "192.0.2.10 is not on this computer";
        // Differs from the TLS row that succeeds in the first-run test only by the authority file,
        // so the refusal can only come from the certificate chain. The next row keeps the right
        // authority and changes only the name.
        QTest::newRow("wrong certificate authority")
            << "engine=postgresql\nconnection=host=vitacard.test hostaddr=127.0.0.1 port={port} dbname={db} "
               "sslmode=verify-full sslrootcert={tls}/other-ca.crt"
            << "certificate verify failed";
        QTest::newRow("wrong host name")
            << "engine=postgresql\nconnection=host=localhost hostaddr=127.0.0.1 port={port} dbname={db} "
               "sslmode=verify-full sslrootcert={tls}/ca.crt"
            << "does not match host name";
    }
    void refusedSettingOrServerEndsInOrder()
    {
        QFETCH(QString, section);
        QFETCH(QString, reason);
        TestServerDatabase server;
        TestProgram folder(false);
        // {tables:SQL} makes the tables with SQL instead of letting the program make its own.
        const qsizetype tables = section.indexOf(QLatin1String("{tables:"));
        if (tables >= 0) {
            // 8 is the length of "{tables:". For "{tables:X}" at position 0 the last brace is at
            // 9, so the SQL starts at 8 and is 9 - 0 - 8 = 1 character long. The truncate() then
            // removes this part, so that it never reaches the settings file.
            server.execute(section.mid(tables + 8, section.lastIndexOf(u'}') - tables - 8));
            section.truncate(tables);
        } else {
            // The program's own tables are made beforehand, so a refusal in these rows comes from
            // the setting or the connection and not from an empty database. This Database goes out
            // of scope before the Program starts.
            Database db;
            db.setEndProcessHook({});
            db.OpenServerDatabase(server.setting());
        }
        // Works on a copy of the text, so the row's own strings stay as they are for a later call.
        // The arguments are evaluated on each call, so the password file is written even for rows
        // that do not mention it.
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("{socket}"), server.setting())
                .replace(QLatin1String("{db}"), server.name())
                .replace(QLatin1String("{port}"), TestServer::port())
                .replace(QLatin1String("{tls}"), TestServer::tlsFolder())
                .replace(QLatin1String("{wrongpass}"), PasswordFile(folder, QStringLiteral("Wr0ngPassw0rd")));
        };
        // The passfile given later in the setting is the one libpq takes.
        WriteSetting(folder, QStringLiteral("[database]\n") + fill(section) + u'\n');

        ScriptedInteraction user;
        Program program(user, folder.folder());
        program.start();

        // Exactly one: a second message would mean that the start went on after the refusal.
        QCOMPARE(user.messages.size(), 1);
        const QString message = user.messages.first();
        QVERIFY2(message.contains(fill(reason)), qPrintable(message));
        QVERIFY2(message.contains(SettingsFileName), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("Vitacard will now close")), qPrintable(message));
        // No password, not even a wrong one, and not the setting's own text.
        QVERIFY2(!message.contains(QLatin1String("Sekr1tWord")), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("Wr0ngPassw0rd")), qPrintable(message));
        QCOMPARE(user.processEnds, 1);
        QVERIFY(!program.db().isOpen());
        QVERIFY(!program.windows().isLoaded(WindowName::frmLogin));
        QVERIFY(!program.windows().isLoaded(WindowName::FirstAccount));
        // A refused server must not lead to a local database file being made instead.
        QVERIFY(!QFile::exists(folder.databasePath()));
    }

    // The setting may leave the server out and libpq fill it in from the environment or a service file:
    // the rule for other computers holds on what libpq really uses, before it sends anything.
    void otherComputerFromOutsideTheSettingIsRefused_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("value");
        // Each row leaves a different gap for libpq to fill: here the host is missing, in the next
        // row host is local but the address comes from the environment, and in the last both
        // address and TLS mode come from the service entry.
        QTest::newRow("PGHOST") << "dbname=vitacard sslmode=require" << QByteArray("PGHOST") << "192.0.2.10";
        QTest::newRow("PGHOSTADDR") << "host=localhost dbname=vitacard" << QByteArray("PGHOSTADDR")
                                    << "192.0.2.10";
        QTest::newRow("service file") << "service=elsewhere dbname=vitacard" << QByteArray("PGSERVICEFILE")
                                      << "[elsewhere]\nhostaddr=192.0.2.10\nsslmode=verify-ca\n";
    }
    void otherComputerFromOutsideTheSettingIsRefused()
    {
        QFETCH(QString, connection);
        QFETCH(QByteArray, variable);
        QFETCH(QString, value);
        TestProgram folder(false);
        // For this row the value is the content of the service file; the variable has to hold the
        // file's path, so the value is swapped once the file is written.
        if (variable == "PGSERVICEFILE") {
            const QString path = folder.filePath(QStringLiteral("pg_service.conf"));
            QVERIFY(WriteFile(path, value.toUtf8()));
            value = path;
        }
        const QByteArray before = qgetenv(variable.constData());
        // Kept apart from the value because qgetenv() gives an empty result both for an unset
        // variable and for one set to nothing, and the two must be restored differently.
        const bool wasSet = qEnvironmentVariableIsSet(variable.constData());
        qputenv(variable.constData(), value.toUtf8());
        // Runs on every way out, also when a QVERIFY or QCOMPARE returns early; otherwise the
        // variable would still steer libpq in the rows that follow.
        const auto restore = qScopeGuard([&] {
            if (wasSet)
                qputenv(variable.constData(), before);
            else
                qunsetenv(variable.constData());
        });
        WriteSetting(folder,
                     QStringLiteral("[database]\nengine=postgresql\nconnection=") + connection + u'\n');

        ScriptedInteraction user;
        Program program(user, folder.folder());
        program.start();

        QCOMPARE(user.messages.size(), 1);
        const QString message = user.messages.first();
        QVERIFY2(message.contains(QLatin1String("192.0.2.10 is not on this computer")), qPrintable(message));
        QCOMPARE(user.processEnds, 1);
        QVERIFY(!program.db().isOpen());
    }
};

// The tests type into real widgets, so they need the QApplication this macro makes.
QTEST_MAIN(TestServerStartUp)
#include "test_server_start_up.moc"
