#include "connection.h"

#include "database_error.h"

#include <QFileInfo>
#include <sqlcipher/sqlite3.h>

namespace {

QString engineMessage(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

[[noreturn]] void fail(sqlite3* db, const QString& what)
{
    const QString message = what + QStringLiteral(": ") + engineMessage(db);
    sqlite3_close_v2(db);
    throw DatabaseError(message);
}

void run(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

const char* const CreateTables = "CREATE TABLE vitacard (Name TEXT, age TEXT, address TEXT, phone TEXT, "
                                 "email TEXT, sex TEXT, Who TEXT);"
                                 "CREATE TABLE Login (User TEXT, Pass TEXT, Question TEXT, Answer TEXT);";

} // namespace

void ApplyCipherSettings(sqlite3* db, const QString& password)
{
    const QByteArray key = password.toUtf8();
    if (sqlite3_key(db, key.constData(), key.size()) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("the database key could not be set: ") + engineMessage(db));
    // SQLCipher 3's defaults scan about four times slower with 1 KiB pages; the iteration count is the
    // one SQLCipher 4 uses. Both must be the same on every create and open.
    run(db, "PRAGMA cipher_page_size = 4096; PRAGMA kdf_iter = 256000;");
}

void ApplyDurabilitySettings(sqlite3* db)
{
    sqlite3_busy_timeout(db, 10000);
    run(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
}

Connection Connection::open(const QString& path, const QString& password)
{
    const QFileInfo file(path);
    if (!file.exists())
        throw DatabaseError(QStringLiteral("The database file %1 does not exist.").arg(path));
    if (!file.isFile() || file.size() == 0)
        throw DatabaseError(QStringLiteral("The database file %1 is empty or not a file.").arg(path));

    sqlite3* db = nullptr;
    const QByteArray name = path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        fail(db, QStringLiteral("The database file %1 cannot be opened").arg(path));
    try {
        ApplyCipherSettings(db, password);
        // The first read decrypts the first page: a wrong key and a file that is not a database both fail
        // here, with the same error code.
        run(db, "SELECT count(*) FROM sqlite_master;");
        ApplyDurabilitySettings(db);
    } catch (const DatabaseError& error) {
        sqlite3_close_v2(db);
        throw DatabaseError(QStringLiteral("The database file %1 cannot be read: either the database "
                                           "password setting is wrong or the file is damaged (%2).")
                                .arg(path, error.message()));
    }
    return Connection(db, path);
}

void Connection::create(const QString& path, const QString& password)
{
    if (QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("The database file %1 exists already.").arg(path));
    sqlite3* db = nullptr;
    const QByteArray name = path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        fail(db, QStringLiteral("The database file %1 cannot be created").arg(path));
    try {
        ApplyCipherSettings(db, password);
        ApplyDurabilitySettings(db);
        run(db, "BEGIN;");
        run(db, CreateTables);
        run(db, "COMMIT;");
    } catch (const DatabaseError& error) {
        sqlite3_close_v2(db);
        throw DatabaseError(
            QStringLiteral("The database file %1 cannot be created: %2").arg(path, error.message()));
    }
    if (sqlite3_close_v2(db) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("The database file %1 cannot be closed.").arg(path));
}

Connection::Connection(Connection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path))
{}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
    }
    return *this;
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Connection::exec(const char* sql)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("The database is not open."));
    run(m_db, sql);
}

QString Connection::lastError() const
{
    return engineMessage(m_db);
}
