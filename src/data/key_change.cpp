#include "key_change.h"

#include "connection.h"

#include "database_error.h"
#include "settings.h"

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

bool IsInterrupted(const QString& programFolder)
{
    const QDir folder(programFolder);
    return QFileInfo::exists(folder.filePath(NewDatabaseName)) ||
           QFileInfo::exists(folder.filePath(NewSettingsName));
}

void FinishInterruptedKeyChange(const QString& programFolder)
{
    const QDir folder(programFolder);
    const QString newDatabase = folder.filePath(NewDatabaseName);
    const QString newSettings = folder.filePath(NewSettingsName);

    for (const QString& name :
         folder.entryList({CopyPrefix + QLatin1Char('*'), RestorePrefix + QLatin1Char('*')},
                          QDir::Files | QDir::Hidden | QDir::System))
        removeFile(folder.filePath(name));
    const QString database = folder.filePath(QStringLiteral("vitacard.db"));
    const QString kept = folder.filePath(RestoreKeptName);
    if (QFileInfo::exists(kept) && !QFileInfo::exists(database))
        ReplaceFile(kept, database);
    for (const QString& name :
         folder.entryList({RestoreKeptName + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System))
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
        const QString settings = folder.filePath(SettingsFileName);
        if (!ReplaceFile(newSettings, settings))
            throw DatabaseError(
                QStringLiteral("The new database password setting %1 cannot be put in place "
                               "of %2: the folder is not writable.")
                    .arg(QDir::toNativeSeparators(newSettings), QDir::toNativeSeparators(settings)));
        SyncFolder(programFolder);
    }
}

} // namespace KeyChange
