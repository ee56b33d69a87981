/*
 * Runs a script that starts a PostgreSQL server for the benchmarks, and talks to that server
 * through libpq. The ThrowawayServer constructor reads back the connection setting the script
 * left, and setting() adapts it to the database a RawConnection is to open. A statement passes
 * through exec, which hands back its result or ends in fail(). fillProfiles inserts into a
 * vitacard table that must already exist, so the database and its table are made before it is
 * called.
 */
#include "bench_server_support.h"

#include "bench_support.h"
#include "data/database_error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <libpq-fe.h>

namespace Bench {

ThrowawayServer::ThrowawayServer()
{
    if (!run(QStringLiteral("start")))
        throw DatabaseError(QStringLiteral("the throwaway server did not start"));
    QFile file(QDir(m_state).filePath(QStringLiteral("connection")));
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("the throwaway server gave no connection setting"));
    m_setting = QString::fromUtf8(file.readAll()).trimmed();
}

ThrowawayServer::~ThrowawayServer()
{
    run(QStringLiteral("stop"));
}

QString ThrowawayServer::setting(const QString& database) const
{
    // The stored setting names the database postgres, and swapping that text is the whole change:
    // "dbname=postgres" becomes "dbname=bench" for bench. A setting without that exact text comes
    // back unchanged.
    return QString(m_setting).replace(QStringLiteral("dbname=postgres"),
                                      QStringLiteral("dbname=") + database);
}

void ThrowawayServer::createDatabase(const QString& name) const
{
    // PostgreSQL refuses both statements inside a transaction block, so each is sent on its own. A
    // parameter cannot stand for a database name, hence the name goes into the text as it is.
    const RawConnection admin(setting(QStringLiteral("postgres")));
    admin.run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name).toUtf8().constData());
    admin.run(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0")
                  .arg(name)
                  .toUtf8()
                  .constData());
}

bool ThrowawayServer::run(const QString& command) const
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(VITACARD_SOURCE_DIR "/tests/server/throwaway_server.sh"), {command, m_state});
    return script.waitForFinished(120'000) && script.exitCode() == 0;
}

RawConnection::RawConnection(const QString& setting) : m_conn(PQconnectdb(setting.toUtf8().constData()))
{
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it. The
        // destructor does not run after a throw from here.
        const QString message = QString::fromUtf8(PQerrorMessage(m_conn));
        PQfinish(m_conn);
        throw DatabaseError(message);
    }
    // The server's notices ("does not exist, skipping") say nothing the run needs.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
}

RawConnection::~RawConnection()
{
    PQfinish(m_conn);
}

void RawConnection::fail() const
{
    throw DatabaseError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
}

PGresult* RawConnection::exec(const char* sql, const std::vector<QByteArray>& values, int resultFormat) const
{
    std::vector<const char*> pointers;
    std::vector<int> lengths;
    // The pointers lead into `values`, which outlives the call. The parameters go as text, so
    // libpq reads each up to its zero byte.
    for (const QByteArray& value : values) {
        pointers.push_back(value.constData());
        lengths.push_back(int(value.size()));
    }
    PGresult* result = PQexecParams(m_conn, sql, int(values.size()), nullptr, pointers.data(), lengths.data(),
                                    nullptr, resultFormat);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        PQclear(result);
        fail();
    }
    return result;
}

void RawConnection::run(const char* sql) const
{
    PQclear(exec(sql));
}

long long fillProfiles(const QString& setting, int count)
{
    const RawConnection raw(setting);
    raw.run("BEGIN");
    ProfileGenerator generator;
    // Seven parameters a row make 3500 for a full batch, below the protocol's limit of 65535. A
    // count of 1200 goes as 500, 500 and 200 rows.
    constexpr int Batch = 500;
    for (int done = 0; done < count; done += Batch) {
        QStringList rows;
        std::vector<QByteArray> values;
        for (int i = done; i < std::min(count, done + Batch); ++i) {
            Profile profile = generator.next();
            if (i == count - 1)
                profile[0] = LastName;
            QStringList places;
            for (int f = 0; f < 7; ++f) {
                values.push_back(profile[f].toUtf8());
                places << QStringLiteral("$%1").arg(values.size());
            }
            rows << QLatin1Char('(') + places.join(u',') + QLatin1Char(')');
        }
        const QByteArray sql =
            ("INSERT INTO vitacard (\"Name\", age, address, phone, email, sex, \"Who\") VALUES " +
             rows.join(u','))
                .toUtf8();
        PQclear(raw.exec(sql.constData(), values));
    }
    raw.run("COMMIT");
    // VACUUM cannot run inside a transaction block, so it follows the COMMIT.
    raw.run("VACUUM ANALYZE vitacard");
    PGresult* size = raw.exec("SELECT coalesce(sum(octet_length(\"Name\") + octet_length(age) + "
                              "octet_length(address) + octet_length(phone) + octet_length(email) + "
                              "octet_length(sex) + octet_length(\"Who\")), 0)::text FROM vitacard",
                              {}, 0);
    const long long bytes = QByteArray(PQgetvalue(size, 0, 0)).toLongLong();
    PQclear(size);
    return bytes;
}

} // namespace Bench
