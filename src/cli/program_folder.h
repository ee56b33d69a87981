// The program folder a command works on, and what the commands share on it: opening its database as the
// program does, claiming the folder as the running program does, and signing in with an account.
#pragma once

#include "data/connection.h"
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
    // Opens vitacard.db with the key in vitacard.ini, as the program does (the data layer's messages for a
    // missing, damaged or wrongly keyed file). A change of key that a kill interrupted is finished first
    // when the folder is free.
    Connection open() const;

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
// stdin with --password-from-stdin) and checks them as the sign-in window does: the name exactly as
// stored, the password against the account's hash. Returns the account's name; refuses otherwise.
QString signIn(const Connection& db, const QCommandLineParser& parser);

} // namespace SignIn
