// The one connection to the encrypted database file.
#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

class Connection
{
public:
    // Opens an existing database file with its password. Refuses a missing or empty file (it never
    // creates one), and a wrong password or damaged file, with a DatabaseError naming the file.
    static Connection open(const QString& path, const QString& password);
    // Creates a new, empty database with both tables at `path`; refuses to touch an existing file.
    static void create(const QString& path, const QString& password);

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
// The same cipher settings for a database attached as `schema` (a name of ours, never outside input) with
// its key given in the ATTACH; set before anything reads or writes it.
void ApplyAttachedCipherSettings(sqlite3* db, const QByteArray& schema);
// WAL journal, full synchronous writes, and a busy timeout so a second copy of the program waits.
void ApplyDurabilitySettings(sqlite3* db);
