// The program folder a command works on, and what the commands share on it: opening its database as the
// program does, claiming the folder as the running program does, and signing in with an account.
#pragma once

#include "data/configured_database.h"
#include "data/folder_lock.h"

#include <QCommandLineParser>
#include <QString>
#include <memory>

class ProgramFolder
{
public:
    // Refuses a folder that does not exist.
    explicit ProgramFolder(const QString& path);

    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const;
    QString databasePath() const;

    // The key in vitacard.ini.
    QString key() const;
    // Opens the database vitacard.ini configures, as the program does (ConfiguredDatabase): the encrypted
    // file with its key, or the database server. A tool never creates one: a missing file and a server
    // database without Vitacard's tables are refused. A change of key that a kill interrupted is finished
    // first when the folder is free.
    ConfiguredDatabase open() const;
    // Refuses, before anything is done, a folder configured for a database server, for the commands that
    // work on the encrypted file alone: `command` names the command, `instead` says what to use on a server.
    void requireFileEngine(const QString& command, const QString& instead) const;

    // Claims the folder as the running program does, for the caller's lifetime; refuses, saying why, while
    // Vitacard (or another command that must run alone) works on it. `what` ends "close it, then ...".
    std::unique_ptr<FolderLock> claim(const QString& what) const;

private:
    QString m_path;
};

namespace SignIn {

// --user and --password-from-stdin.
void addOptions(QCommandLineParser& parser);

// Asks for an account name (unless --user gives it) and its password (without echo, or the first line of
// stdin with --password-from-stdin) and checks them as the sign-in window does (AccountSignIn). Returns
// the account's name; refuses otherwise.
QString signIn(Engine& engine, const QCommandLineParser& parser);

} // namespace SignIn
