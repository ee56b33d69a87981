// What the benchmarks on a database server share: the throwaway server of a run (tests/server/
// throwaway_server.sh, on its Unix socket), a plain libpq connection to it, and a database filled with the
// generated profile records.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <vector>

struct pg_conn;
struct pg_result;

namespace Bench {

// A server started for the run in a temporary folder and stopped (everything it made removed) at the end.
class ThrowawayServer
{
public:
    ThrowawayServer();
    ~ThrowawayServer();
    ThrowawayServer(const ThrowawayServer&) = delete;
    ThrowawayServer& operator=(const ThrowawayServer&) = delete;

    // The connection setting for `database` on it.
    QString setting(const QString& database) const;
    // A fresh, empty UTF-8 database `name` (one left from before is dropped first).
    void createDatabase(const QString& name) const;

private:
    bool run(const QString& command) const;

    QTemporaryDir m_folder;
    QString m_state = m_folder.filePath(QStringLiteral("server"));
    QString m_setting;
};

// A plain blocking libpq connection; throws DatabaseError with libpq's message.
class RawConnection
{
public:
    explicit RawConnection(const QString& setting);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    pg_conn* handle() const { return m_conn; }
    // One statement with text parameters, its result in the binary format unless `resultFormat` is 0;
    // throws unless it succeeded. The caller clears the result.
    pg_result* exec(const char* sql, const std::vector<QByteArray>& values = {}, int resultFormat = 1) const;
    // The same for a statement whose result is of no interest.
    void run(const char* sql) const;
    // Throws with the connection's message.
    [[noreturn]] void fail() const;

private:
    pg_conn* m_conn;
};

// Fills the profile table (made by the program) of the database of `setting` with `count` generated records,
// as ProfileGenerator makes them (the last one named LastName), in one transaction, and analyses it.
// Returns the sum of the UTF-8 bytes of every field.
long long fillProfiles(const QString& setting, int count);

} // namespace Bench
