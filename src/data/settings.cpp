#include "settings.h"

#include "database_error.h"

#include <QDir>
#include <QFile>

// The file is read line by line rather than through QSettings, which would split a password holding a
// comma into a list and interpret quotes and backslashes: the value is everything after "password=" on its
// line, without the spaces around it.
QString ReadDatabasePassword(const QString& programFolder)
{
    const QString path = QDir(programFolder).filePath(SettingsFileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw DatabaseError(QStringLiteral("The settings file %1 cannot be read: %2.")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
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
        if (line.left(equals).trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    throw DatabaseError(QStringLiteral("The settings file %1 holds no [database] password.")
                            .arg(QDir::toNativeSeparators(path)));
}
