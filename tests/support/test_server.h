// The throwaway database server the tests start (tests/server/throwaway_server.sh, run by CTest before the
// tests that need it): a database of its own for each test, with raw access to its tables outside the
// record sets, to arrange and to check data as another program would.
#pragma once

#include "data/value.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

// A plain libpq connection of its own, as another program has it: statements with text parameters
// (Null as Null), results in text form. Throws std::runtime_error on any failure.
class RawServerConnection
{
public:
    explicit RawServerConnection(const QString& setting);
    ~RawServerConnection();
    RawServerConnection(const RawServerConnection&) = delete;
    RawServerConnection& operator=(const RawServerConnection&) = delete;

    using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;
    Result exec(const QString& sql, const std::vector<Value>& values = {});
    // The rows of a result, every column as text or Null.
    static std::vector<std::vector<Value>> rows(const Result& result);

private:
    pg_conn* m_conn;
};

class TestServer
{
public:
    // The state folder the fixture wrote (VITACARD_TEST_SERVER), and whether a server is running there.
    static QString stateFolder();
    static bool isRunning();
    // The connection setting of the server's role over the Unix socket, for the database `database`.
    static QString setting(const QString& database);
    // The server's loopback port, and the folder of its certificate authorities (ca.crt, other-ca.crt).
    static QString port();
    static QString tlsFolder();
    // The helper script, to stop the server at once and start it again (only on a server of one's own).
    static QString script();
    // Runs the script with `arguments` (a command and a state folder) to its end; whether it succeeded.
    static bool runScript(const QStringList& arguments);
};

// A server of the test's own, for stopping and starting it without disturbing the other tests: started in
// a folder of its own, stopped and removed when this goes. While it lives, the helpers here (TestServer,
// TestServerDatabase) work on it.
class OwnTestServer
{
public:
    OwnTestServer();
    ~OwnTestServer();
    OwnTestServer(const OwnTestServer&) = delete;
    OwnTestServer& operator=(const OwnTestServer&) = delete;

    bool started() const { return m_started; }
    const QString& state() const { return m_state; }
    // Stops it at once, as a power cut would, and starts it again on the same data.
    bool kill() const { return TestServer::runScript({QStringLiteral("kill"), m_state}); }
    bool resume() const { return TestServer::runScript({QStringLiteral("resume"), m_state}); }

private:
    QTemporaryDir m_folder;
    QString m_state;
    QByteArray m_previous; // the state folder the helpers used before
    bool m_started;
};

// A new empty database on the test server; dropped again when this goes.
class TestServerDatabase
{
public:
    TestServerDatabase();
    ~TestServerDatabase();
    TestServerDatabase(const TestServerDatabase&) = delete;
    TestServerDatabase& operator=(const TestServerDatabase&) = delete;

    const QString& name() const { return m_name; }
    // The program's connection setting for this database.
    QString setting() const { return TestServer::setting(m_name); }

    // Raw rows in table order, as TestProgram has them for the file.
    void insertRow(const QString& table, const std::vector<Value>& row,
                   std::optional<qint64> rowid = {}) const;
    std::vector<std::vector<Value>> rows(const QString& table) const;
    // Runs one statement with no parameters on a connection of its own.
    void execute(const QString& sql) const;

private:
    QString m_name;
};
