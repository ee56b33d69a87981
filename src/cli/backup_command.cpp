/*
 * Copies the database out under a key and puts such a copy back. A backup is written to a
 * temporary file, checked against the figures counted while copying, and only then given its real
 * name. A restore goes the other way: it opens the backup, writes it under the folder's key beside
 * the database, keeps the old database under a second name, swaps the files, and reads the result
 * back before it drops the old one. Both rely on Refuse and WrongUsage not returning, so whatever
 * must be undone is undone before they are called.
 */
#include "backup_command.h"

#include "encrypted_copy.h"
#include "program_folder.h"
#include "terminal.h"

#include "data/connection.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/key_change.h"
#include "data/safe_write.h"
#include "data/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Both commands declare these options and look them up again by the same names, so the constants
// keep the two in step.
const QString PassphraseFromStdin = QStringLiteral("passphrase-from-stdin");
const QString SameKey = QStringLiteral("same-key");
// Shorter passphrases fall to a search of every one in far less than the copy's life.
constexpr int ShortestPassphrase = 8;

// What SQLite appends to a database's file name for its write-ahead log, that log's shared-memory
// index and the rollback journal. They belong to one database file and have to move or go with it.
const QStringList SideFiles = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// With `newOne` (a backup) the terminal asks twice and a least length holds. A restore asks once
// and takes any length but zero, since the passphrase was chosen earlier and only has to fit.
QString passphrase(const QCommandLineParser& parser, bool newOne)
{
    std::optional<QString> given;
    if (parser.isSet(PassphraseFromStdin)) {
        // Taken from the input once, with no second entry to compare; the checks for an empty and
        // a short passphrase below still apply.
        given = Terminal::readSecretLine();
    } else {
        if (!Terminal::stdinIsTerminal())
            WrongUsage(QStringLiteral("the standard input is not a terminal: give the backup's passphrase on "
                                      "it with --passphrase-from-stdin"));
        given = Terminal::readSecret(newOne ? QStringLiteral("Passphrase for the backup: ")
                                            : QStringLiteral("The backup's passphrase: "));
        if (given && newOne) {
            const std::optional<QString> again = Terminal::readSecret(QStringLiteral("The same once more: "));
            // Both sides are optionals, so a second prompt that gives nothing differs from the
            // first answer and is refused too.
            if (again != given)
                Refuse(QStringLiteral("The two passphrases differ; nothing was written."));
        }
    }
    if (!given || given->isEmpty())
        Refuse(QStringLiteral("No passphrase was given; nothing was written."));
    // size() counts UTF-16 units: seven plain letters are refused and eight pass, while a
    // character outside the basic plane counts as two.
    if (newOne && given->size() < ShortestPassphrase)
        Refuse(QStringLiteral("The passphrase is shorter than %1 characters; nothing was written.")
                   .arg(ShortestPassphrase));
    return *given;
}

// The caller brings the text for same-key because the option means encrypting with the folder's
// key in one command and opening with it in the other.
void addKeyOptions(QCommandLineParser& parser, const QString& sameKeyText)
{
    parser.addOption(QCommandLineOption(PassphraseFromStdin,
                                        QStringLiteral("Read the passphrase from the first line of the "
                                                       "standard input instead of asking for it.")));
    parser.addOption(QCommandLineOption(SameKey, sameKeyText));
}

// `kept` names the database's file too: a hard link where the file system has them, a copy otherwise.
bool keepUnderSecondName(const QString& path, const QString& kept)
{
#ifdef Q_OS_UNIX
    // A link fails when `kept` exists already, as QFile::copy does, so the caller clears that name
    // first. Both names then share the same bytes: the old contents survive only if the database
    // is replaced by name, not overwritten in place.
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) == 0)
        return true;
#endif
    return QFile::copy(path, kept);
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString BackupCommand::summary() const
{
    return QStringLiteral("Write an encrypted, checked copy of the database, under a passphrase you give.");
}

void BackupCommand::describe(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("dest"), QStringLiteral("The file to write the copy to."));
    parser.addOption(
        QCommandLineOption(QStringLiteral("force"), QStringLiteral("Replace <dest> when it exists.")));
    addKeyOptions(parser,
                  QStringLiteral("For scripts: encrypt the copy with the folder's own key (in vitacard.ini) "
                                 "instead of a passphrase. Such a copy opens only together with the "
                                 "vitacard.ini of today: keep both, and back up again after a rekey."));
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
    const QFileInfo destInfo(dest);
    // A symbolic link passes this test and the one for an existing file, whatever it points to,
    // and is left to SafeOutputFile.
    if (destInfo.isDir() && !destInfo.isSymLink())
        Refuse(QStringLiteral("%1 is a folder: name the file to write, for example %2.")
                   .arg(shown(dest), shown(QDir(dest).filePath(QStringLiteral("vitacard.db")))));
    if (!destInfo.dir().exists())
        Refuse(QStringLiteral("The folder of %1 does not exist.").arg(shown(dest)));
    const bool force = parser.isSet(QStringLiteral("force"));
    // Tested before a passphrase is asked for; the same choice goes to SafeOutputFile below as
    // well.
    if (destInfo.exists() && !destInfo.isSymLink() && !force)
        Refuse(QStringLiteral("%1 exists already: name another file, or add --force to replace it.")
                   .arg(shown(dest)));
    const bool sameKey = parser.isSet(SameKey);
    if (sameKey && parser.isSet(PassphraseFromStdin))
        WrongUsage(QStringLiteral("--same-key and --passphrase-from-stdin exclude each other"));

    // Written and checked under a temporary name beside the destination, then put in its place in one step:
    // a failure or a kill never leaves a partial copy under the destination's name.
    SafeOutputFile out(dest, folder.path(),
                       force ? SafeOutputFile::Existing::Replace : SafeOutputFile::Existing::Refuse,
                       QStringLiteral(".vitacard-backup-"));
    ConfiguredDatabase opened = folder.open();
    const Connection& db = opened.file();
    // Asked for after the database has been opened, so nobody types a passphrase twice for a
    // database that cannot be read.
    const QString key = sameKey ? folder.key() : passphrase(parser, true);
    const DatabaseFigures figures = WriteEncryptedCopy(db.handle(), out.temporaryPath(), key);
    // Has to come before commit(), which gives the copy its real name; the key and figures are
    // those the copy was just written with.
    VerifyCopy(out.temporaryPath(), key, figures);
    out.commit();
    if (sameKey)
        PrintResult(QStringLiteral("Backed up %1 and %2 to %3 (encrypted with the key in "
                                   "vitacard.ini; checked). It opens only with that key: keep a copy of "
                                   "%4 with it, and back up again after a rekey.")
                        .arg(CardCount(figures.cards), AccountCount(figures.accounts), shown(dest),
                             shown(folder.filePath(SettingsFileName))));
    else
        PrintResult(QStringLiteral("Backed up %1 and %2 to %3 (encrypted with your "
                                   "passphrase; checked). Keep the passphrase: the copy opens with it alone, "
                                   "in this folder or a new one (vitacard-cli restore %3).")
                        .arg(CardCount(figures.cards), AccountCount(figures.accounts), shown(dest)));
}

QString RestoreCommand::summary() const
{
    return QStringLiteral("Put a backup in place of the database, under the folder's own key (Vitacard must "
                          "be closed).");
}

void RestoreCommand::describe(QCommandLineParser& parser) const
{
    parser.addPositionalArgument(QStringLiteral("backup"), QStringLiteral("The copy that backup wrote."));
    addKeyOptions(parser, QStringLiteral("The copy was made with backup --same-key: it opens with the key in "
                                         "vitacard.ini, not with a passphrase."));
}

void RestoreCommand::run(const QCommandLineParser& parser, const ProgramFolder& folder)
{
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 1)
        WrongUsage(QStringLiteral("name the one backup to restore: vitacard-cli restore <backup>"));
    const QString backup = QFileInfo(arguments.first()).absoluteFilePath();
    const QString databasePath = folder.databasePath();
    if (!QFileInfo(backup).isFile())
        Refuse(QStringLiteral("%1 is not a file: name the copy that backup wrote.").arg(shown(backup)));
    // The canonical path sees through links and `..`. It is empty for a file that does not exist,
    // but the backup was just found to be one, so a missing database never counts as equal to it.
    if (QFileInfo(backup).canonicalFilePath() == QFileInfo(databasePath).canonicalFilePath())
        Refuse(QStringLiteral("%1 is the database itself: name the backup.").arg(shown(backup)));
    const bool sameKey = parser.isSet(SameKey);
    if (sameKey && parser.isSet(PassphraseFromStdin))
        WrongUsage(QStringLiteral("--same-key and --passphrase-from-stdin exclude each other"));

    // Neither Vitacard nor another command may have the database open while it is replaced.
    const std::unique_ptr<FolderLock> lock = folder.claim(QStringLiteral("restore again"));
    const QDir dir(folder.path());

    const QString backupKey = sameKey ? folder.key() : passphrase(parser, false);
    // Made before the folder's files are changed. Its handle feeds the new database, and its
    // figures are what the restored one is measured against at the end.
    const CheckedCopy copy(backup, backupKey,
                           sameKey ? QStringLiteral("the key in vitacard.ini")
                                   : QStringLiteral("this passphrase"));

    // The folder's own key. A new install still has the shipped one: it gets a random key of its own first,
    // as its first start would give it (the settings before the database, so that a kill leaves no database
    // under a key that is nowhere).
    QString folderKey = folder.key();
    // With a database in place the key stays, even the shipped one, because the old file must
    // still open if it is put back. `backupKey` was read earlier, so a same-key backup is still
    // opened with the key from before this change.
    if (folderKey == ShippedDatabasePassword && !QFileInfo::exists(databasePath)) {
        folderKey = NewDatabasePassword();
        WriteDatabasePassword(folder.path(), folderKey);
    }

    // The copy under the folder's key, checked, beside the database.
    const QString building = NewPrivateFile(folder.path(), KeyChange::RestorePrefix);
    const auto dropBuilding = [&] {
        QFile::remove(building);
        QFile::remove(building + QStringLiteral("-journal"));
    };
    // Whatever fails here, the half-built file is removed and the error passed on; the database
    // has not been touched yet.
    try {
        const DatabaseFigures figures = WriteEncryptedCopy(copy.handle(), building, folderKey);
        VerifyCopy(building, folderKey, figures);
    } catch (...) {
        dropBuilding();
        throw;
    }

    // The database it replaces is kept until the restored one has opened. Its log is folded in first where
    // it still opens; a log that is left goes aside with it, never beside the restored file.
    const QString kept = dir.filePath(KeyChange::RestoreKeptName);
    // Noted now, because after the swap a file exists at this path in either case and putBack
    // could not tell.
    const bool hadDatabase = QFileInfo::exists(databasePath);
    if (hadDatabase) {
        try {
            // SQLite folds the write-ahead log into the database when the last connection closes,
            // so opening and closing is enough; usually no log is then left to move.
            Connection::open(databasePath, folderKey).close();
        } catch (const DatabaseError&) {
            // Damaged or under another key: that is why it is restored. Kept as it is.
        }
        // Leftovers of an earlier restore would block the renames and the link below, and an old
        // log could later be put back beside the wrong database.
        for (const QString& side : SideFiles)
            QFile::remove(kept + side);
        QFile::remove(kept);
        for (const QString& side : SideFiles)
            if (QFileInfo::exists(databasePath + side) && !QFile::rename(databasePath + side, kept + side)) {
                dropBuilding();
                Refuse(QStringLiteral("%1 cannot be set aside; nothing was changed.")
                           .arg(shown(databasePath + side)));
            }
        // Linked or copied rather than renamed, so the database keeps its own name until the swap.
        if (!keepUnderSecondName(databasePath, kept)) {
            dropBuilding();
            Refuse(
                QStringLiteral("The database cannot be kept as %1 while it is replaced; nothing was changed.")
                    .arg(shown(kept)));
        }
        // The second name is synced before the swap, so that the old database can be found under
        // it whatever happens next.
        SyncFolder(folder.path());
    }
    // The one step: vitacard.db is the old database or the restored one, never neither.
    if (!KeyChange::ReplaceFile(building, databasePath)) {
        dropBuilding();
        Refuse(QStringLiteral("%1 cannot be replaced; nothing was changed.").arg(shown(databasePath)));
    }
    SyncFolder(folder.path());

    // Undoes the swap. The database goes back first and its side files after it, so the old log
    // does not lie beside the restored file. Where there was no database the restored file is
    // removed, but a key newly written to the settings stays.
    const auto putBack = [&] {
        if (hadDatabase) {
            KeyChange::ReplaceFile(kept, databasePath);
            for (const QString& side : SideFiles)
                if (QFileInfo::exists(kept + side))
                    KeyChange::ReplaceFile(kept + side, databasePath + side);
        } else {
            QFile::remove(databasePath);
        }
        SyncFolder(folder.path());
    };
    DatabaseFigures found;
    // `db` lives inside the try block, so the connection is closed before putBack or the clean-up
    // touches the files.
    try {
        const Connection db = Connection::open(databasePath, folderKey);
        found = ReadFigures(db.handle());
    } catch (const DatabaseError& error) {
        putBack();
        Refuse(QStringLiteral("The restored database does not open (%1); the database is as it was.")
                   .arg(error.message()));
    }
    // Compares what was read from the file in its final place with the backup itself: 120 cards in
    // the backup and 119 here would bring the old database back.
    if (found.cards != copy.figures().cards || found.accounts != copy.figures().accounts) {
        putBack();
        Refuse(QStringLiteral("The restored database holds other figures than the backup; the database is as "
                              "it was."));
    }
    // From here there is no way back, so this waits until the restored database has opened and its
    // figures agree.
    for (const QString& side : SideFiles)
        QFile::remove(kept + side);
    QFile::remove(kept);
    SyncFolder(folder.path());
    PrintResult(QStringLiteral("Restored %1 and %2 from %3 into %4, under the key in %5; the "
                               "accounts of the backup sign in.")
                    .arg(CardCount(found.cards), AccountCount(found.accounts), shown(backup),
                         shown(databasePath), shown(folder.filePath(SettingsFileName))));
}
