#include "settings.h"

#include "database_error.h"

#include <QDir>
#include <QFile>
#include <QMap>

namespace {

QString SettingsPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(SettingsFileName);
}

// The file is read line by line rather than through QSettings, which would split a password holding a
// comma into a list and interpret quotes and backslashes: a value is everything after "key=" on its line,
// without the spaces around it. Keys match without regard to letter case; the first of each counts.
QMap<QString, QString> ReadDatabaseSection(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw DatabaseError(QStringLiteral("The settings file %1 cannot be read: %2.")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    QMap<QString, QString> values;
    QString section;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || section.compare(QLatin1String("database"), Qt::CaseInsensitive) != 0)
            continue;
        const QString key = line.left(equals).trimmed().toLower();
        if (!values.contains(key))
            values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

} // namespace

QString ReadDatabasePassword(const QString& programFolder)
{
    const QString path = SettingsPath(programFolder);
    const QMap<QString, QString> values = ReadDatabaseSection(path);
    if (!values.contains(QStringLiteral("password")))
        throw DatabaseError(QStringLiteral("The settings file %1 holds no [database] password.")
                                .arg(QDir::toNativeSeparators(path)));
    return values.value(QStringLiteral("password"));
}

DatabaseSetting ReadDatabaseSetting(const QString& programFolder)
{
    const QString path = SettingsPath(programFolder);
    const QMap<QString, QString> values = ReadDatabaseSection(path);
    const QString engine = values.value(QStringLiteral("engine"));
    DatabaseSetting setting;
    if (engine.isEmpty()) {
        setting.password = ReadDatabasePassword(programFolder);
        return setting;
    }
    if (engine.compare(QLatin1String("postgresql"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(
            QStringLiteral("The settings file %1 names the database engine \"%2\", which Vitacard "
                           "does not know: leave engine= out for the encrypted file, or write "
                           "engine=postgresql for a database server.")
                .arg(QDir::toNativeSeparators(path), engine));
    setting.engine = DatabaseEngine::Server;
    setting.connection = values.value(QStringLiteral("connection"));
    if (setting.connection.isEmpty())
        throw DatabaseError(
            QStringLiteral("The settings file %1 says engine=postgresql but gives no [database] "
                           "connection= (for instance host=... port=5432 dbname=vitacard "
                           "user=... sslmode=verify-full sslrootcert=...).")
                .arg(QDir::toNativeSeparators(path)));
    return setting;
}
