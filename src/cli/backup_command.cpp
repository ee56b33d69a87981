#include "backup_command.h"

#include "encrypted_copy.h"
#include "program_folder.h"

#include "data/safe_write.h"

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
    const QString dest = QFileInfo(arguments.first()).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(dest);
    const QFileInfo destInfo(dest);
    if (destInfo.isDir() && !destInfo.isSymLink())
        Refuse(QStringLiteral("%1 is a folder: name the file to write, for example %2.")
                   .arg(shown, QDir::toNativeSeparators(QDir(dest).filePath(QStringLiteral("vitacard.db")))));
    if (!destInfo.dir().exists())
        Refuse(QStringLiteral("The folder of %1 does not exist.").arg(shown));
    const bool force = parser.isSet(QStringLiteral("force"));
    if (destInfo.exists() && !destInfo.isSymLink() && !force)
        Refuse(
            QStringLiteral("%1 exists already: name another file, or add --force to replace it.").arg(shown));

    // Written and checked under a temporary name beside the destination, then put in its place in one step:
    // a failure or a kill never leaves a partial copy under the destination's name.
    SafeOutputFile out(dest, folder.path(),
                       force ? SafeOutputFile::Existing::Replace : SafeOutputFile::Existing::Refuse,
                       QStringLiteral(".vitacard-backup-"));
    const Connection db = folder.open();
    const QString key = folder.key();
    const DatabaseFigures figures = WriteEncryptedCopy(db.handle(), out.temporaryPath(), key);
    VerifyCopy(out.temporaryPath(), key, figures);
    out.commit();
    PrintResult(QStringLiteral("Backed up %1 cards and %2 accounts to %3 (encrypted with the key in "
                               "vitacard.ini; checked).")
                    .arg(figures.cards)
                    .arg(figures.accounts)
                    .arg(shown));
}
