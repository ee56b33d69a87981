// The rules for a connection to the database server, decided on the setting alone (no server needed):
// the options libpq will use, the TLS a server elsewhere must be reached over, the defaults the setting
// may leave out, and how the server is named in messages.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <libpq-fe.h>

#include <memory>
#include <utility>

namespace ServerConnection {

// The seconds a connection may take when the setting gives no connect_timeout.
inline constexpr int DefaultConnectSeconds = 10;

// How the connection notices a server that has gone, where the setting says nothing of its own: TCP
// keepalives on an idle connection (a probe after 10 s of quiet, then every 5 s, given up after 3
// unanswered), and tcp_user_timeout for data the server never acknowledges. The setting's own values win.
inline constexpr std::pair<const char*, const char*> ConnectionDefaults[] = {
    {"connect_timeout", "10"},    {"keepalives", "1"},       {"keepalives_idle", "10"},
    {"keepalives_interval", "5"}, {"keepalives_count", "3"}, {"tcp_user_timeout", "20000"},
};

// The value of `keyword` among libpq's `options`; Null when it has none.
QString Option(const PQconninfoOption* options, const char* keyword);

struct OptionsDeleter
{
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

// Whether `target` (a host name, an address or a socket folder) is on this computer.
bool IsLocalTarget(const QString& target);

// The first address that is not on this computer, or an empty text when all are. libpq connects to
// hostaddr where it is given (host then only names the server for its certificate), to host otherwise;
// both may list several servers, separated by commas.
QString RemoteTarget(const QString& host, const QString& hostaddr);

// The options that have a value, by keyword.
QMap<QByteArray, QString> AsMap(const PQconninfoOption* options);

// The setting's options as libpq will complete them when it connects: a value the setting leaves out comes
// from the service it names (or PGSERVICE's), then from the environment (PGHOST, PGHOSTADDR, PGSSLMODE...).
// libpq's own PQconndefaults does that completion; it reads the service from PGSERVICE only, so the
// setting's service= is lent to it for the call.
QMap<QByteArray, QString> CompletedOptions(const PQconninfoOption* parsed);

// The rule for servers not on this computer, checked on what libpq will make of the setting before any
// connection is begun, and again on what it made of it.
// Throws DatabaseError, saying what to add to the setting, when the rule is not met.
void RequireVerifiedTls(const QMap<QByteArray, QString>& options);

// The database and its server(s) as a message names them.
QString Describe(const PQconninfoOption* options);

} // namespace ServerConnection
