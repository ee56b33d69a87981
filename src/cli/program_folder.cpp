/*
 * Derives what a command needs from one folder path: file paths, the key, the opened database and
 * the lock on the folder. SignIn then takes the engine of the opened database, gets a name and a
 * password from the options, the terminal or the standard input, and has AccountSignIn check them.
 * Failed checks end in Refuse or WrongUsage, and the code after those calls relies on their not
 * returning.
 */
#include "program_folder.h"

#include "command.h"
#include "terminal.h"

#include "data/account_sign_in.h"
#include "data/database.h"
#include "data/key_change.h"
#include "data/record_set.h"
#include "data/schema.h"
#include "data/settings.h"

#include <QDir>
#include <QFileInfo>

// Made absolute once, so that a later change of the working directory does not move the folder.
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
    // Read from the settings at each call and not kept: rekey calls this before and after its
    // change and needs the old key first, then the new one.
    return ReadDatabasePassword(m_path);
}

ConfiguredDatabase ProgramFolder::open() const
{
    // While the program runs it holds the folder and has finished any change of key at its start.
    return ConfiguredDatabase::open(m_path, OpeningRules{});
}

void ProgramFolder::requireFileEngine(const QString& command, const QString& instead) const
{
    if (ReadDatabaseSetting(m_path).engine != DatabaseEngine::Server)
        return;
    Refuse(QStringLiteral("%1 works on the encrypted database file, and %2 says this folder's cards are on a "
                          "database server (engine=postgresql): nothing was done. %3")
               .arg(command, QDir::toNativeSeparators(filePath(SettingsFileName)), instead));
}

std::unique_ptr<FolderLock> ProgramFolder::claim(const QString& what) const
{
    // The claim lasts as long as the returned pointer, so the caller must keep it in a variable
    // until its work is done.
    auto lock = std::make_unique<FolderLock>(m_path);
    if (!lock->tryLock()) {
        // Asked before heldElsewhere(), whose message tells the user to close the program, which
        // is no help when the holder is on another computer.
        if (lock->heldOnAnotherComputer())
            Refuse(lock->error());
        if (lock->heldElsewhere())
            Refuse(QStringLiteral("Vitacard is running on the folder %1 (or another vitacard-cli command "
                                  "that must run alone): close it, then %2.")
                       .arg(QDir::toNativeSeparators(m_path), what));
        Refuse(lock->error());
    }
    // Done with the lock held, since a change still under way in another rekey would otherwise be
    // taken for an interrupted one.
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

QString signIn(Engine& engine, const QCommandLineParser& parser)
{
    const bool passwordFromStdin = parser.isSet(QStringLiteral("password-from-stdin"));
    QString name;
    if (parser.isSet(QStringLiteral("user"))) {
        name = parser.value(QStringLiteral("user"));
    } else {
        // With --password-from-stdin the first line of the input belongs to the password, so a
        // name cannot be asked for there, even at a terminal.
        if (!Terminal::stdinIsTerminal() || passwordFromStdin)
            WrongUsage(QStringLiteral("name the account with --user <name>"));
        // The end of the input gives an empty name, which AccountSignIn::Names() leaves out, so it
        // is no account's name.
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
    // None means that the input ended before a character was read. An empty line is a password
    // like any other and goes on to the check.
    if (!password)
        Refuse(QStringLiteral("No password was given."));

    RecordSet accounts(engine, AccountTable().name, AccountTable().columns, AccountFields::FoundBy);
    switch (AccountSignIn::SignIn(accounts, name, *password)) {
    // The cases that refuse have no break, because Refuse does not return.
    case AccountSignIn::Outcome::UnknownName:
        Refuse(QStringLiteral("There is no account named \"%1\" (letter case and spaces count).").arg(name));
    case AccountSignIn::Outcome::WrongPassword:
        Refuse(QStringLiteral("The password is not correct for the account \"%1\".").arg(name));
    case AccountSignIn::Outcome::SignedIn:
        break;
    }
    return name;
}

} // namespace SignIn
