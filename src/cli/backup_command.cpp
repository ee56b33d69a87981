#include "backup_command.h"

#include "encrypted_copy.h"
#include "program_folder.h"

#include "data/key_change.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString BackupCommand::summary() const
{
    return QStringLiteral("Write an encrypted, checked copy of the database (same key and cipher settings).");
}

void BackupCommand::describe(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("dest"), QStringLiteral("The file to write the copy to."));
    parser.addOption(
        QCommandLineOption(QStringLiteral("force"), QStringLiteral("Replace <dest> when it exists.")));
}

void BackupCommand::run(const QCommandLineParser& parser, const ProgramFolder& folder)
{
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 1)
        WrongUsage(QStringLiteral("name the one file to write the copy to: vitacard-cli backup <dest>"));
    folder.requireFileEngine(
        QStringLiteral("backup"),
        QStringLiteral("Back up the server's database with the server's own tools, for instance pg_dump "
                       "--format=custom --file=<dest> with the same connection, or the server's base backups "
                       "and archived logs."));
    const QString dest = QFileInfo(arguments.first()).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(dest);
    const QFileInfo destInfo(dest);
    if (destInfo.isDir())
        Refuse(QStringLiteral("%1 is a folder: name the file to write, for example %2.")
                   .arg(shown, QDir::toNativeSeparators(QDir(dest).filePath(QStringLiteral("vitacard.db")))));
    if (!destInfo.dir().exists())
        Refuse(QStringLiteral("The folder of %1 does not exist.").arg(shown));
    const bool force = parser.isSet(QStringLiteral("force"));
    if (destInfo.exists() && !force)
        Refuse(
            QStringLiteral("%1 exists already: name another file, or add --force to replace it.").arg(shown));
    // Never over the database itself, nor over one of its side files.
    const QString database = QFileInfo(folder.databasePath()).canonicalFilePath();
    const QString destCanonical = destInfo.canonicalFilePath();
    if (!destCanonical.isEmpty() && !database.isEmpty() &&
        (destCanonical == database || destCanonical.startsWith(database + QLatin1Char('-'))))
        Refuse(QStringLiteral("%1 is the database itself: name a file elsewhere.").arg(shown));

    ConfiguredDatabase opened = folder.open();
    const Connection& db = opened.file();
    const QString key = folder.key();
    // Written and checked under a temporary name beside the destination, then put in its place in one step:
    // a failure or a kill never leaves a partial copy under the destination's name.
    const QString temporary = NewPrivateFile(destInfo.absolutePath(), QStringLiteral(".vitacard-backup-"));
    try {
        const DatabaseFigures figures = WriteEncryptedCopy(db.handle(), temporary, key);
        VerifyCopy(temporary, key, figures);
        const bool placed = force ? KeyChange::ReplaceFile(temporary, dest) : QFile::rename(temporary, dest);
        if (!placed)
            Refuse(QStringLiteral("The copy cannot be put at %1%2.")
                       .arg(shown, QFileInfo::exists(dest) && !force
                                       ? QStringLiteral(": it exists already (add --force to replace it)")
                                       : QString()));
        SyncFolder(destInfo.absolutePath());
        PrintResult(QStringLiteral("Backed up %1 cards and %2 accounts to %3 (encrypted with the key in "
                                   "vitacard.ini; checked).")
                        .arg(figures.cards)
                        .arg(figures.accounts)
                        .arg(shown));
    } catch (...) {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
        throw;
    }
}
