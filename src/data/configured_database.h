// Opening what a program folder's vitacard.ini configures: the encrypted database file beside the program,
// or (engine=postgresql) the database on a server. The window program and every vitacard-cli command open
// their database here, so that they cannot disagree about which one it is.
#pragma once

#include "connection.h"
#include "engine.h"
#include "settings.h"

#include <QString>
#include <memory>
#include <optional>

class PostgresEngine;

struct OpeningRules
{
    // A first run (no database file yet) creates the file, and the tables of an empty server database are
    // made; otherwise both are refused (a tool works only on a database the program has made).
    bool createWhenMissing = false;
    // The caller holds the folder's lock (FolderLock), as the running program does: a change of key that a
    // kill interrupted is finished or undone first. Without it, that is done only when the folder is free.
    bool holdsFolder = false;
    int busyTimeoutMs = Connection::DefaultBusyTimeoutMs;
};

class ConfiguredDatabase
{
public:
    // Opens the database of `programFolder` as its vitacard.ini says. An unknown engine, a missing value,
    // and a database that cannot be opened throw DatabaseError saying why. `configured` receives the
    // engine as soon as the setting is read, so that a caller can tell the user which database failed.
    static ConfiguredDatabase open(const QString& programFolder, const OpeningRules& rules,
                                   std::optional<DatabaseEngine>* configured = nullptr);

    ConfiguredDatabase(ConfiguredDatabase&&) noexcept;
    ConfiguredDatabase& operator=(ConfiguredDatabase&&) noexcept;
    ~ConfiguredDatabase();

    DatabaseEngine kind() const { return m_kind; }
    bool onServer() const { return m_kind == DatabaseEngine::Server; }
    // The engine the record sets and the tools work through.
    Engine& engine() const { return *m_engine; }
    // The file's connection; only for the encrypted file (throws DatabaseError on a server).
    Connection& file();
    // The server's engine; only on a server (throws DatabaseError for the file).
    PostgresEngine& server() const;
    // Which database this is, for messages: the file's path, or the database and its server.
    const QString& description() const { return m_description; }

    // For Database, which keeps both for the program's run.
    std::optional<Connection> takeConnection() { return std::move(m_connection); }
    std::unique_ptr<Engine> takeEngine() { return std::move(m_engine); }

private:
    ConfiguredDatabase() = default;
    DatabaseEngine m_kind = DatabaseEngine::EncryptedFile;
    std::optional<Connection> m_connection;
    std::unique_ptr<Engine> m_engine;
    QString m_description;
};

// The two tables as the program keeps them.
const TableShape& ProfileTable();
const TableShape& AccountTable();
