/*
 * Judges from libpq's connection options whether a server may be reached, and describes the
 * connection in words. CompletedOptions adds the defaults libpq would use to the options given.
 * RequireVerifiedTls reads such a map, so settings missing from it are judged as not set; it
 * throws unless each target is local or sslmode is verify-full. Describe works on the option array
 * itself and decides nothing.
 */
#include "server_connection_policy.h"

#include "database_error.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace ServerConnection {

// The array ends with an entry whose keyword is null. An unknown keyword and one without a value
// both give a null string.
QString Option(const PQconninfoOption* options, const char* keyword)
{
    for (const PQconninfoOption* option = options; option && option->keyword; ++option)
        if (std::strcmp(option->keyword, keyword) == 0)
            return option->val ? QString::fromUtf8(option->val) : QString();
    return QString();
}

bool IsLocalTarget(const QString& target)
{
    // An empty host is libpq's default Unix socket; "@" starts a Linux abstract socket.
    return target.isEmpty() || target.startsWith(u'/') || target.startsWith(u'@') ||
           target.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           target == QLatin1String("127.0.0.1") || target == QLatin1String("::1");
}

QString RemoteTarget(const QString& host, const QString& hostaddr)
{
    const QStringList hosts = host.split(u',');
    const QStringList addresses = hostaddr.split(u',');
    for (qsizetype i = 0; i < std::max(hosts.size(), addresses.size()); ++i) {
        const QString address = i < addresses.size() ? addresses[i].trimmed() : QString();
        const QString name = i < hosts.size() ? hosts[i].trimmed() : QString();
        const QString target = address.isEmpty() ? name : address;
        if (!IsLocalTarget(target))
            return target;
    }
    return QString();
}

QMap<QByteArray, QString> AsMap(const PQconninfoOption* options)
{
    QMap<QByteArray, QString> map;
    // Options without a value are left out, so that contains() in CompletedOptions tells what was
    // given; an empty text counts as given.
    for (const PQconninfoOption* option = options; option && option->keyword; ++option)
        if (option->val)
            map.insert(option->keyword, QString::fromUtf8(option->val));
    return map;
}

QMap<QByteArray, QString> CompletedOptions(const PQconninfoOption* parsed)
{
    QMap<QByteArray, QString> options = AsMap(parsed);
    const QByteArray service = options.value("service").toUtf8();
    // qgetenv() gives an empty result for an unset variable as well as an empty one, so this
    // remembers which it was for putting it back.
    const bool hadService = qEnvironmentVariableIsSet("PGSERVICE");
    const QByteArray savedService = qgetenv("PGSERVICE");
    if (!service.isEmpty())
        qputenv("PGSERVICE", service);
    // PQconndefaults() takes no options and learns the service from PGSERVICE only, so the
    // setting's service is lent to the environment for this one call.
    const Options defaults(PQconndefaults());
    if (!service.isEmpty()) {
        if (hadService)
            qputenv("PGSERVICE", savedService);
        else
            qunsetenv("PGSERVICE");
    }
    // What the setting says itself wins over the service file and the environment.
    for (const PQconninfoOption* option = defaults.get(); option && option->keyword; ++option)
        if (option->val && !options.contains(option->keyword))
            options.insert(option->keyword, QString::fromUtf8(option->val));
    return options;
}

void RequireVerifiedTls(const QMap<QByteArray, QString>& options)
{
    const QString remote = RemoteTarget(options.value("host"), options.value("hostaddr"));
    if (remote.isEmpty())
        return;
    const QString sslmode = options.value("sslmode");
    // Only this mode passes: verify-ca checks the certificate but not the server's name. One
    // remote entry in a host list is enough to require it.
    if (sslmode == QLatin1String("verify-full"))
        return;
    throw DatabaseError(
        QStringLiteral("The database server %1 is not on this computer, and the connection setting does not "
                       "say sslmode=verify-full (libpq would use %2). Vitacard reaches another computer only "
                       "over TLS with the server's certificate checked against a certificate authority "
                       "(sslrootcert=) and the server's name, so that nobody on the way can read or change "
                       "the cards. Add sslmode=verify-full and sslrootcert=<the certificate of the authority "
                       "that signed the server's certificate> to the connection setting.")
            .arg(remote,
                 sslmode.isEmpty() ? QStringLiteral("no TLS at all") : QStringLiteral("sslmode=") + sslmode));
}

QString Describe(const PQconninfoOption* options)
{
    QString host = Option(options, "host");
    if (host.isEmpty())
        host = Option(options, "hostaddr");
    const QStringList hosts = host.split(u',');
    const QStringList ports = Option(options, "port").split(u',', Qt::SkipEmptyParts);
    const QString database = Option(options, "dbname");
    // A host list (libpq tries each in turn) names every server with its own port.
    QStringList servers;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QString name = hosts[i].trimmed();
        QString server = name.startsWith(u'/') || name.startsWith(u'@') || name.isEmpty()
                             ? QStringLiteral("on the socket in %1")
                                   .arg(name.isEmpty() ? QStringLiteral("the default folder") : name)
                             : name;
        // As many ports as hosts pair up; otherwise the first port goes to each host. Hosts "a,b"
        // with port "5433" and database "d" give: the database "d" on the servers a (port 5433), b
        // (port 5433).
        const QString port = ports.size() == hosts.size() ? ports[i] : ports.value(0);
        if (!port.isEmpty())
            server += QStringLiteral(" (port %1)").arg(port.trimmed());
        servers << server;
    }
    const QString where = servers.size() == 1
                              ? QStringLiteral("server %1").arg(servers.first())
                              : QStringLiteral("servers %1").arg(servers.join(QStringLiteral(", ")));
    return database.isEmpty() ? QStringLiteral("the database %1").arg(where)
                              : QStringLiteral("the database \"%1\" on the %2").arg(database, where);
}

} // namespace ServerConnection
