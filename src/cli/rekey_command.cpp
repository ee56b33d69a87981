#include "rekey_command.h"

#include "encrypted_copy.h"
#include "program_folder.h"
#include "terminal.h"

#include "data/database.h"
#include "data/database_error.h"
#include "data/key_change.h"
#include "data/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString keyFromStdin()
{
    const std::optional<QString> line = Terminal::stdinIsTerminal()
                                            ? Terminal::readSecret(QStringLiteral("New database key: "))
                                            : Terminal::readLine();
    if (!line || line->isEmpty())
        Refuse(QStringLiteral("No new key was given on the standard input; nothing was changed."));
    // vitacard.ini keeps the key as the rest of its line, without spaces at its ends.
    if (*line != line->trimmed())
        Refuse(QStringLiteral("The new key starts or ends with a space, which vitacard.ini cannot keep; "
                              "nothing was changed."));
    for (const QChar c : *line)
        if (c.category() == QChar::Other_Control)
            Refuse(QStringLiteral("The new key holds a control character; nothing was changed."));
    return *line;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Refuse(
            QStringLiteral("%1 cannot be read: %2.").arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

} // namespace

QString RekeyCommand::summary() const
{
    return QStringLiteral("Give the database a new key and put it into vitacard.ini (Vitacard must be "
                          "closed).");
}

void RekeyCommand::describe(QCommandLineParser& parser) const
{
    parser.addOption(QCommandLineOption(QStringLiteral("new-key-from-stdin"),
                                        QStringLiteral("Take the new key from the first line of the standard "
                                                       "input (otherwise a random one is made).")));
}

void RekeyCommand::run(const QCommandLineParser& parser, const ProgramFolder& folder)
{
    if (!parser.positionalArguments().isEmpty())
        WrongUsage(QStringLiteral("rekey takes no arguments"));
    folder.requireFileEngine(
        QStringLiteral("rekey"),
        QStringLiteral("vitacard.ini holds no key for a server: who may read the cards there is the server's "
                       "own roles and their passwords (ALTER ROLE ... PASSWORD, in libpq's password file on "
                       "each desktop), and the link is protected by TLS (sslmode=verify-full)."));
    const QString newKey =
        parser.isSet(QStringLiteral("new-key-from-stdin")) ? keyFromStdin() : NewDatabasePassword();

    // Held to the end: neither Vitacard nor an import may open the database while its key changes.
    const std::unique_ptr<FolderLock> lock = folder.claim(QStringLiteral("run rekey again"));
    const QString settingsPath = folder.filePath(SettingsFileName);
    const QString databasePath = folder.databasePath();
    const QString newDatabase = folder.filePath(KeyChange::NewDatabaseName);
    const QString newSettings = folder.filePath(KeyChange::NewSettingsName);
    const QString oldSettings = folder.filePath(KeyChange::OldSettingsName);
    const QByteArray settings = readFile(settingsPath);
    const QString oldKey = folder.key();

    DatabaseFigures figures;
    try {
        // 1. A copy under the new key, checked.
        QString copy;
        {
            Connection db = Connection::open(databasePath, oldKey);
            const QStringList problems = IntegrityProblems(db.handle());
            if (!problems.isEmpty())
                Refuse(QStringLiteral("The database is damaged (%1): restore a backup before changing its "
                                      "key; nothing was changed.")
                           .arg(problems.join(QStringLiteral("; "))));
            copy = NewPrivateFile(folder.path(), KeyChange::CopyPrefix);
            figures = WriteEncryptedCopy(db.handle(), copy, newKey);
            VerifyCopy(copy, newKey, figures);
        } // closing folds the write-ahead log into the file and removes it
        for (const char* side : {"-wal", "-shm"})
            if (QFileInfo::exists(databasePath + QLatin1String(side)))
                Refuse(
                    QStringLiteral("Another program has %1 open (its %2 file is there): close it, then run "
                                   "rekey again; nothing was changed.")
                        .arg(QDir::toNativeSeparators(databasePath), QLatin1String(side)));
        // 2. The copy and the settings with the new key beside the old ones, the copy first (see
        // FinishInterruptedKeyChange for why the order matters), and the old settings kept.
        if (!QFile::rename(copy, newDatabase))
            Refuse(QStringLiteral("%1 cannot be written; nothing was changed.")
                       .arg(QDir::toNativeSeparators(newDatabase)));
        SyncFolder(folder.path());
        WritePrivateFile(newSettings, SettingsWithPassword(settings, newKey));
        WritePrivateFile(oldSettings, settings);
        // 3. The deciding step: the copy in place of the database.
        if (!KeyChange::ReplaceFile(newDatabase, databasePath))
            Refuse(QStringLiteral("%1 cannot be replaced; nothing was changed.")
                       .arg(QDir::toNativeSeparators(databasePath)));
        SyncFolder(folder.path());
    } catch (...) {
        // Before the deciding step: undone, the database and vitacard.ini as they were.
        KeyChange::FinishInterruptedKeyChange(folder.path());
        QFile::remove(oldSettings);
        throw;
    }

    // 4. The settings follow (as the next start would do it after a kill here).
    KeyChange::FinishInterruptedKeyChange(folder.path());
    // 5. The key now in vitacard.ini opens the database: only then the old settings go.
    {
        const Connection db = Connection::open(databasePath, folder.key());
        const DatabaseFigures found = ReadFigures(db.handle());
        if (found.cards != figures.cards || found.accounts != figures.accounts)
            Refuse(QStringLiteral("The re-keyed database holds other figures than before; the old settings "
                                  "are kept in %1.")
                       .arg(QDir::toNativeSeparators(oldSettings)));
    }
    QFile::remove(oldSettings);
    SyncFolder(folder.path());
    PrintResult(QStringLiteral("The database %1 has a new key (%2, %3); %4 holds it. Back up "
                               "both together: a copy opens only with the key it was made under.")
                    .arg(QDir::toNativeSeparators(databasePath), CardCount(figures.cards),
                         AccountCount(figures.accounts), QDir::toNativeSeparators(settingsPath)));
}
