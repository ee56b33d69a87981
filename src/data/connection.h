// The one connection to the encrypted database file.
#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

class Connection
{
public:
    // How long opening waits for another program that holds the database before it gives up.
    static constexpr int DefaultBusyTimeoutMs = 10000;

    // Opens an existing database file with its password, ready for reading and writing. Refuses a missing
    // or empty file (it never creates one), a file or folder that cannot be written, a database another
    // program keeps locked for longer than `busyTimeoutMs`, and a wrong password or damaged file, with a
    // DatabaseError naming the file (its kind says which).
    static Connection open(const QString& path, const QString& password,
                           int busyTimeoutMs = DefaultBusyTimeoutMs);
    // Creates a new, empty database with both tables at `path`, readable and writable by its owner only;
    // refuses to touch an existing file. The database is built under a name of its own beside `path` and
    // takes the name `path` only once it is complete, so a failure or a kill leaves no file at `path`.
    static void create(const QString& path, const QString& password);
    // The name the database is built under while `create` makes it.
    static QString buildingPath(const QString& path);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool isOpen() const { return m_db != nullptr; }
    void close();
    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }

    // Runs one statement with no parameters and no result rows (for set-up).
    void exec(const char* sql);
    // The engine's last error text, for messages.
    QString lastError() const;

private:
    Connection(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    sqlite3* m_db = nullptr;
    QString m_path;
};

// Sets the key and the cipher settings on a freshly opened handle. Every create and open goes through here,
// before the first read, so that changing the cipher settings is a change in one place.
void ApplyCipherSettings(sqlite3* db, const QString& password);
// Makes the folder's entries for files just created or renamed in it durable (nothing where the system
// has no such call).
void SyncFolder(const QString& folder);
// The same cipher settings for a database attached as `schema` (a name of ours, never outside input) with
// its key given in the ATTACH; set before anything reads or writes it.
void ApplyAttachedCipherSettings(sqlite3* db, const QByteArray& schema);
// WAL journal and full synchronous writes: a stored record survives a crash.
void ApplyDurabilitySettings(sqlite3* db);
