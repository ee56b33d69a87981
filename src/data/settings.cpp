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

// What one line of the settings file is. The file is read line by line rather than through QSettings,
// which would split a password holding a comma into a list and interpret quotes and backslashes: a value
// is everything after the first "=" on its line, without the spaces around it.
struct SettingLine
{
    bool blank = false;
    bool sectionHeader = false;
    bool inDatabase = false;  // of the [database] section, its header included
    QString key;              // in lower case; empty on a line without "="
    qsizetype valueStart = 0; // in the line's bytes
};

QList<SettingLine> readSettingLines(const QList<QByteArray>& lines)
{
    QList<SettingLine> read;
    read.reserve(lines.size());
    bool inDatabase = false;
    for (const QByteArray& bytes : lines) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        SettingLine setting;
        setting.blank = line.isEmpty();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            setting.sectionHeader = true;
            inDatabase = line.mid(1, line.size() - 2)
                             .trimmed()
                             .compare(QLatin1String("database"), Qt::CaseInsensitive) == 0;
        } else if (const qsizetype equals = line.indexOf(u'='); equals >= 0) {
            setting.key = line.left(equals).trimmed().toLower();
            setting.valueStart = bytes.indexOf('=') + 1;
        }
        setting.inDatabase = inDatabase;
        read.append(setting);
    }
    return read;
}

// The line of the [database] section that holds the password (the first one), or -1.
qsizetype passwordLine(const QList<SettingLine>& settings)
{
    for (qsizetype i = 0; i < settings.size(); ++i)
        if (settings[i].inDatabase && settings[i].key == QLatin1String("password"))
            return i;
    return -1;
}

QString valueOf(const QByteArray& line, const SettingLine& setting)
{
    return QString::fromUtf8(line.mid(setting.valueStart)).trimmed();
}

QByteArray readSettingsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw settingsError(QStringLiteral("The settings file %1 cannot be read: ") + file.errorString() +
                                QStringLiteral("."),
                            path);
    return file.readAll();
}

// The settings file as read once: its lines, and what each is.
struct SettingsFile
{
    QString path;
    QList<QByteArray> lines;
    QList<SettingLine> settings;
};

SettingsFile readSettings(const QString& programFolder)
{
    SettingsFile file{settingsPath(programFolder), {}, {}};
    file.lines = linesOf(readSettingsFile(file.path));
    file.settings = readSettingLines(file.lines);
    return file;
}

// The [database] section's values, for the engine and its connection. Keys match without regard to
// letter case; the first of each counts.
QMap<QString, QString> databaseSection(const SettingsFile& file)
{
    QMap<QString, QString> values;
    for (qsizetype i = 0; i < file.settings.size(); ++i) {
        const SettingLine& setting = file.settings[i];
        if (setting.inDatabase && !setting.key.isEmpty() && !values.contains(setting.key))
            values.insert(setting.key, valueOf(file.lines[i], setting));
    }
    return values;
}

QString databasePassword(const SettingsFile& file)
{
    const qsizetype line = passwordLine(file.settings);
    if (line < 0)
        throw settingsError(QStringLiteral("The settings file %1 holds no [database] password."), file.path);
    const QString password = valueOf(file.lines[line], file.settings[line]);
    // An empty key would leave a new database unencrypted and opens no encrypted one.
    if (password.isEmpty())
        throw settingsError(QStringLiteral("The database password in the settings file %1 is empty "
                                           "(nothing follows \"password=\")."),
                            file.path);
    return password;
}

} // namespace

QString ReadDatabasePassword(const QString& programFolder)
{
    return databasePassword(readSettings(programFolder));
}

QByteArray SettingsWithPassword(const QByteArray& settings, const QString& password)
{
    QList<QByteArray> lines = linesOf(settings);
    const QList<SettingLine> read = readSettingLines(lines);
    if (const qsizetype found = passwordLine(read); found >= 0) {
        QByteArray& line = lines[found];
        line = "password=" + password.toUtf8() + lineEnd(line);
        return lines.join();
    }
    if (!lines.isEmpty() && lineEnd(lines.last()).isEmpty())
        lines.last() += '\n';
    // Into the [database] section when there is one, after its last line; a new section otherwise.
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < read.size(); ++i)
        if (read[i].inDatabase && !read[i].blank)
            insertAt = i + 1;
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
    WritePrivateFile(path, SettingsWithPassword(readSettingsFile(path), password));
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
    const SettingsFile file = readSettings(programFolder);
    const QString& path = file.path;
    const QMap<QString, QString> values = databaseSection(file);
    const QString engine = values.value(QStringLiteral("engine"));
    DatabaseSetting setting;
    if (engine.isEmpty()) {
        setting.password = databasePassword(file);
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
