#include "key_change.h"

#include "database_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace KeyChange {

namespace {

void removeFile(const QString& path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw DatabaseError(QStringLiteral("The file %1 cannot be removed: the folder is not writable.")
                                .arg(QDir::toNativeSeparators(path)));
}

} // namespace

bool ReplaceFile(const QString& from, const QString& to)
{
    // QFile::rename never replaces an existing file; std::filesystem::rename does, in one step (rename(2),
    // MoveFileEx with MOVEFILE_REPLACE_EXISTING).
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), error);
    return !error;
}

void SyncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

void FinishInterruptedKeyChange(const QString& programFolder)
{
    const QDir folder(programFolder);
    const QString newDatabase = folder.filePath(NewDatabaseName);
    const QString newSettings = folder.filePath(NewSettingsName);

    for (const QString& name :
         folder.entryList({CopyPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System))
        removeFile(folder.filePath(name));

    if (QFileInfo::exists(newDatabase)) {
        // Not decided yet: the database still has its old key, and so must vitacard.ini. The settings go
        // first, so that a kill between the two removals still reads as undecided.
        removeFile(newSettings);
        SyncFolder(programFolder);
        removeFile(newDatabase);
        removeFile(folder.filePath(OldSettingsName)); // the same as vitacard.ini
        SyncFolder(programFolder);
    } else if (QFileInfo::exists(newSettings)) {
        // Decided: the database has the new key; the settings follow.
        const QString settings = folder.filePath(QStringLiteral("vitacard.ini"));
        if (!ReplaceFile(newSettings, settings))
            throw DatabaseError(
                QStringLiteral("The new database password setting %1 cannot be put in place "
                               "of %2: the folder is not writable.")
                    .arg(QDir::toNativeSeparators(newSettings), QDir::toNativeSeparators(settings)));
        SyncFolder(programFolder);
    }
}

QByteArray SettingsWithPassword(const QByteArray& settings, const QString& password)
{
    // The same reading as ReadDatabasePassword: the first "password=" line of the [database] section.
    QList<QByteArray> lines = settings.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QByteArray section;
    qsizetype databaseEnd = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        if (section != "database")
            continue;
        databaseEnd = i + 1;
        const qsizetype equals = line.indexOf('=');
        if (equals >= 0 && line.left(equals).trimmed().toLower() == "password") {
            const bool crlf = lines[i].endsWith('\r');
            lines[i] = "password=" + password.toUtf8() + (crlf ? "\r" : "");
            return lines.join('\n') + '\n';
        }
    }
    const QByteArray entry = "password=" + password.toUtf8();
    if (databaseEnd < 0) {
        lines << "[database]" << entry;
    } else {
        lines.insert(databaseEnd, entry);
    }
    return lines.join('\n') + '\n';
}

void WritePrivateFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    const auto fail = [&] {
        throw DatabaseError(QStringLiteral("The file %1 cannot be written: %2.")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    // Before the first byte: the key is never readable by others, not even for a moment.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        fail();
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail();
    SyncFolder(QFileInfo(path).absolutePath());
}

} // namespace KeyChange
