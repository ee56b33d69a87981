#include "program_folder.h"

#include "command.h"
#include "terminal.h"

#include "data/database.h"
#include "data/database_error.h"
#include "data/key_change.h"
#include "data/password_hash.h"
#include "data/record_set.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/sqlcipher_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ProgramFolder::ProgramFolder(const QString& path) : m_path(QDir(path).absolutePath())
{
    if (!QFileInfo(m_path).isDir())
        Refuse(QStringLiteral("The program folder %1 does not exist: name Vitacard's folder with --folder.")
                   .arg(QDir::toNativeSeparators(m_path)));
}

QString ProgramFolder::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

QString ProgramFolder::databasePath() const
{
    return filePath(DatabaseFileName);
}

QString ProgramFolder::key() const
{
    return ReadDatabasePassword(m_path);
}

Connection ProgramFolder::open() const
{
    // While the program runs it holds the folder and has finished any change of key at its start.
    FolderLock lock(m_path);
    const bool claimed = lock.tryLock();
    if (claimed)
        KeyChange::FinishInterruptedKeyChange(m_path);
    else if (KeyChange::IsInterrupted(m_path))
        // The key in vitacard.ini may not be the database's yet: opening would report a wrong key.
        Refuse(lock.error() + QStringLiteral(" A change of the database key was interrupted there; it is "
                                             "finished when the folder is free."));
    Connection db = Connection::open(databasePath(), key());
    // The key in vitacard.ini has opened the database: the settings from before a change are done with.
    if (claimed)
        QFile::remove(filePath(KeyChange::OldSettingsName));
    return db;
}

std::unique_ptr<FolderLock> ProgramFolder::claim(const QString& what) const
{
    auto lock = std::make_unique<FolderLock>(m_path);
    if (!lock->tryLock()) {
        if (lock->heldOnAnotherComputer())
            Refuse(lock->error());
        if (lock->heldElsewhere())
            Refuse(QStringLiteral("Vitacard is running on the folder %1 (or another vitacard-cli command "
                                  "that must run alone): close it, then %2.")
                       .arg(QDir::toNativeSeparators(m_path), what));
        Refuse(lock->error());
    }
    KeyChange::FinishInterruptedKeyChange(m_path);
    return lock;
}

namespace SignIn {

void addOptions(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(QStringLiteral("user"),
                                        QStringLiteral("Sign in as the account <name> (otherwise asked)."),
                                        QStringLiteral("name")));
    parser.addOption(QCommandLineOption(QStringLiteral("password-from-stdin"),
                                        QStringLiteral("Read the account's password from the first line of "
                                                       "the standard input instead of asking for it.")));
}

QString signIn(const Connection& db, const QCommandLineParser& parser)
{
    const bool passwordFromStdin = parser.isSet(QStringLiteral("password-from-stdin"));
    QString name;
    if (parser.isSet(QStringLiteral("user"))) {
        name = parser.value(QStringLiteral("user"));
    } else {
        if (!Terminal::stdinIsTerminal() || passwordFromStdin)
            WrongUsage(QStringLiteral("name the account with --user <name>"));
        name = Terminal::ask(QStringLiteral("Account name: ")).value_or(QString());
    }

    std::optional<QString> password;
    if (passwordFromStdin) {
        password = Terminal::readSecretLine();
    } else {
        if (!Terminal::stdinIsTerminal())
            WrongUsage(QStringLiteral("the standard input is not a terminal: give the password on it with "
                                      "--password-from-stdin"));
        password = Terminal::readSecret(QStringLiteral("Password for %1: ").arg(name));
    }
    if (!password)
        Refuse(QStringLiteral("No password was given."));

    // The same two steps as the sign-in window: the name exactly as one stored (nothing trimmed, letter
    // case included), then the first account of that name, found without regard to case, and its hash.
    SqlCipherEngine engine(db.handle());
    RecordSet accounts(engine, Schema::name(Schema::Accounts), AccountFields::All, AccountFields::FoundBy);
    bool known = false;
    for (accounts.MoveFirst(); !known && !accounts.AtEOF(); accounts.MoveNext()) {
        const Value user = accounts.Field(QStringLiteral("User"));
        known = user && !user->isEmpty() && *user == name;
    }
    if (!known)
        Refuse(QStringLiteral("There is no account named \"%1\" (letter case and spaces count).").arg(name));
    accounts.MoveFirst();
    accounts.Find(QStringLiteral("user"), name);
    if (accounts.AtEOF() || !PasswordHash::matches(accounts.Field(QStringLiteral("Pass")), *password))
        Refuse(QStringLiteral("The password is not correct for the account \"%1\".").arg(name));
    return name;
}

} // namespace SignIn
