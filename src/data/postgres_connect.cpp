/*
 * Turns a connection setting into a libpq connection that is begun but not completed. The setting
 * is parsed, turned away if it carries a password, and put to the TLS rule before libpq starts
 * anything. The options libpq then reports go through the same rule again, and the time limit is
 * worked out from them. Once the connection exists, a failure frees it before the exception
 * leaves.
 */
#include "postgres_connect.h"

#include "database_error.h"
#include "server_connection_policy.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <vector>

using ServerConnection::AsMap;
using ServerConnection::CompletedOptions;
using ServerConnection::ConnectionDefaults;
using ServerConnection::DefaultConnectSeconds;
using ServerConnection::Describe;
using ServerConnection::Option;
using ServerConnection::Options;
using ServerConnection::RequireVerifiedTls;

namespace {

QString OneLine(const char* message)
{
    return QString::fromUtf8(message ? message : "").simplified();
}

} // namespace

StartedConnection StartServerConnection(const QString& setting)
{
    StartedConnection started;
    char* parseError = nullptr;
    const QByteArray text = setting.toUtf8();
    const Options parsed(PQconninfoParse(text.constData(), &parseError));
    if (!parsed) {
        // Copied before the message is freed. libpq leaves parseError null when memory ran out,
        // which gives the empty reason tested below.
        const QString reason = OneLine(parseError);
        PQfreemem(parseError);
        throw DatabaseError(QStringLiteral("The database server connection setting cannot be read: %1")
                                .arg(reason.isEmpty() ? QStringLiteral("out of memory") : reason));
    }
    if (!Option(parsed.get(), "password").isNull())
        throw DatabaseError(QStringLiteral(
            "The database server connection setting holds a password. Vitacard does not keep the server's "
            "password in its setting: remove it and put it into libpq's password file instead (passfile=, "
            "or ~/.pgpass, readable by you alone: mode 0600)."));
    // Decided before libpq starts to connect, which it does within PQconnectStartParams.
    RequireVerifiedTls(CompletedOptions(parsed.get()));
    started.description = Describe(parsed.get());

    // What the setting gives, then what Vitacard needs: text in UTF-8 whatever the environment says.
    std::vector<QByteArray> keywords, values;
    for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option) {
        // An option the setting leaves out has a null val; not passing it lets libpq still fill it
        // from the environment or a service file.
        if (!option->val || std::strcmp(option->keyword, "client_encoding") == 0)
            continue;
        keywords.emplace_back(option->keyword);
        values.emplace_back(option->val);
    }
    keywords.emplace_back("client_encoding");
    values.emplace_back("UTF8");
    for (const auto& [keyword, value] : ConnectionDefaults) {
        // For a repeated keyword libpq keeps the last value, so a default added here would
        // override the setting's own.
        if (!Option(parsed.get(), keyword).isNull())
            continue;
        keywords.emplace_back(keyword);
        values.emplace_back(value);
    }
    // These pointers borrow the byte arrays' data: keywords and values must stay unchanged until
    // PQconnectStartParams returns.
    std::vector<const char*> keywordPointers, valuePointers;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        keywordPointers.push_back(keywords[i].constData());
        valuePointers.push_back(values[i].constData());
    }
    keywordPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);

    // The final 0 makes libpq take dbname as a plain name, not as a connection string to expand.
    PGconn* conn = PQconnectStartParams(keywordPointers.data(), valuePointers.data(), 0);
    if (!conn)
        throw DatabaseError(
            QStringLiteral("Vitacard cannot reach %1: out of memory.").arg(started.description));
    try {
        if (PQstatus(conn) == CONNECTION_BAD)
            throw DatabaseError(QStringLiteral("Vitacard cannot reach %1: %2")
                                    .arg(started.description, OneLine(PQerrorMessage(conn))));
        // What libpq will really use, the environment and a service file included, before anything is sent.
        const Options effective(PQconninfo(conn));
        if (effective) {
            RequireVerifiedTls(AsMap(effective.get()));
            started.description = Describe(effective.get());
        }
        // A missing or unreadable number becomes 0, and anything not above 0 takes the default, so
        // the wait has a limit.
        int seconds = Option(effective.get(), "connect_timeout").toInt();
        if (seconds <= 0)
            seconds = DefaultConnectSeconds;
        // libpq's connect_timeout counts for each server of a host list in turn.
        const QString hosts = Option(effective.get(), "hostaddr").isEmpty()
                                  ? Option(effective.get(), "host")
                                  : Option(effective.get(), "hostaddr");
        // With connect_timeout=10 and host=a,b this gives 20. An empty host list still splits into
        // one entry.
        started.seconds = seconds * int(std::max<qsizetype>(1, hosts.split(u',').size()));
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    // Only here does the caller become the owner of the connection.
    started.conn = conn;
    return started;
}
