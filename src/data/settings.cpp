#include "settings.h"

#include "connection.h"
#include "database_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <sodium.h>

namespace {

QString settingsPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(SettingsFileName);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

DatabaseError settingsError(const QString& text, const QString& path)
{
    return DatabaseError(text.arg(native(path)), DatabaseError::Kind::Settings);
}

// Where the password of the settings file stands: the line that holds it, and where its value begins.
struct PasswordLine
{
    qsizetype line = -1;
    qsizetype valueStart = 0;
};

// The file is read line by line rather than through QSettings, which would split a password holding a
// comma into a list and interpret quotes and backslashes: the value is everything after "password=" on its
// line, without the spaces around it.
PasswordLine findPassword(const QList<QByteArray>& lines)
{
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || section.compare(QLatin1String("database"), Qt::CaseInsensitive) != 0)
            continue;
        if (line.left(equals).trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            return {i, lines[i].indexOf('=') + 1};
    }
    return {};
}

// The file's lines, each with its own line end.
QList<QByteArray> linesOf(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        lines.append(bytes.mid(start, next - start));
        start = next;
    }
    return lines;
}

QByteArray lineEnd(const QByteArray& line)
{
    return line.endsWith("\r\n") ? QByteArray("\r\n") : line.endsWith('\n') ? QByteArray("\n") : QByteArray();
}

// The [database] section's values, for the engine and its connection. Keys match without regard to
// letter case; the first of each counts.
QMap<QString, QString> ReadDatabaseSection(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw settingsError(QStringLiteral("The settings file %1 cannot be read: ") + file.errorString() +
                                QStringLiteral("."),
                            path);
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
    const QString path = settingsPath(programFolder);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw settingsError(QStringLiteral("The settings file %1 cannot be read: ") + file.errorString() +
                                QStringLiteral("."),
                            path);
    const QList<QByteArray> lines = linesOf(file.readAll());
    const PasswordLine found = findPassword(lines);
    if (found.line < 0)
        throw settingsError(QStringLiteral("The settings file %1 holds no [database] password."), path);
    const QString password = QString::fromUtf8(lines[found.line].mid(found.valueStart)).trimmed();
    // An empty key would leave a new database unencrypted and opens no encrypted one.
    if (password.isEmpty())
        throw settingsError(QStringLiteral("The database password in the settings file %1 is empty "
                                           "(nothing follows \"password=\")."),
                            path);
    return password;
}

QByteArray SettingsWithPassword(const QByteArray& settings, const QString& password)
{
    QList<QByteArray> lines = linesOf(settings);
    const PasswordLine found = findPassword(lines);
    if (found.line >= 0) {
        QByteArray& line = lines[found.line];
        line = "password=" + password.toUtf8() + lineEnd(line);
        return lines.join();
    }
    if (!lines.isEmpty() && lineEnd(lines.last()).isEmpty())
        lines.last() += '\n';
    // Into the [database] section when there is one, after its last line; a new section otherwise.
    qsizetype insertAt = -1;
    bool inDatabase = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inDatabase = line.mid(1, line.size() - 2)
                             .trimmed()
                             .compare(QLatin1String("database"), Qt::CaseInsensitive) == 0;
            if (inDatabase)
                insertAt = i + 1;
        } else if (inDatabase && !line.isEmpty()) {
            insertAt = i + 1;
        }
    }
    const QByteArray entry = "password=" + password.toUtf8() + '\n';
    if (insertAt < 0)
        lines << "[database]\n" << entry;
    else
        lines.insert(insertAt, entry);
    return lines.join();
}

void WritePrivateFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    const auto failed = [&] {
        return settingsError(QStringLiteral("The file %1 cannot be written: ") + file.errorString() +
                                 QStringLiteral("."),
                             path);
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    // Before the first byte (QSaveFile would give the new file the old one's mode): it holds a secret.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw failed();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw failed();
    // On disk before anything is encrypted with what it holds.
    SyncFolder(QFileInfo(path).absolutePath());
}

void WriteDatabasePassword(const QString& programFolder, const QString& password)
{
    const QString path = settingsPath(programFolder);
    if (password.trimmed() != password || password.isEmpty() || password.contains(u'\n') ||
        password.contains(u'\r'))
        throw settingsError(QStringLiteral("A database password for %1 must be one line without spaces at "
                                           "its ends."),
                            path);
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly))
        throw settingsError(QStringLiteral("The settings file %1 cannot be read: ") + current.errorString() +
                                QStringLiteral("."),
                            path);
    const QByteArray settings = current.readAll();
    current.close();
    WritePrivateFile(path, SettingsWithPassword(settings, password));
}

QString NewDatabasePassword()
{
    if (sodium_init() < 0)
        throw DatabaseError(QStringLiteral("The random number source cannot be started."));
    unsigned char key[32];
    randombytes_buf(key, sizeof key);
    char hex[2 * sizeof key + 1];
    sodium_bin2hex(hex, sizeof hex, key, sizeof key);
    sodium_memzero(key, sizeof key);
    const QString password = QString::fromLatin1(hex);
    sodium_memzero(hex, sizeof hex);
    return password;
}

DatabaseSetting ReadDatabaseSetting(const QString& programFolder)
{
    const QString path = settingsPath(programFolder);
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
                .arg(QDir::toNativeSeparators(path), engine),
            DatabaseError::Kind::Settings);
    setting.engine = DatabaseEngine::Server;
    setting.connection = values.value(QStringLiteral("connection"));
    if (setting.connection.isEmpty())
        throw DatabaseError(
            QStringLiteral("The settings file %1 says engine=postgresql but gives no [database] "
                           "connection= (for instance host=... port=5432 dbname=vitacard "
                           "user=... sslmode=verify-full sslrootcert=...).")
                .arg(QDir::toNativeSeparators(path)),
            DatabaseError::Kind::Settings);
    return setting;
}
