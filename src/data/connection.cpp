#include "connection.h"

#include "database_error.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlcipher/sqlite3.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QString engineMessage(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

DatabaseError::Kind kindOf(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseError::Kind::Locked;
    case SQLITE_READONLY:
        return DatabaseError::Kind::ReadOnly;
    case SQLITE_NOTADB:
        return DatabaseError::Kind::Unreadable;
    default:
        return DatabaseError::Kind::Other;
    }
}

[[noreturn]] void fail(sqlite3* db, const QString& what)
{
    const int rc = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    const QString message = what + QStringLiteral(": ") + engineMessage(db);
    sqlite3_close_v2(db);
    throw DatabaseError(message, kindOf(rc));
}

void run(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DatabaseError(message, kindOf(rc));
    }
}

// Whether this process may write `path`. On Unix access() decides, as the kernel will: it knows about
// root, read-only mounts and the immutable attribute, which the permission bits do not show.
bool mayWrite(const QString& path)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
#else
    return QFileInfo(path).isWritable();
#endif
}

// A database refused because it cannot be written is refused at start-up, not at the first store: the
// journal files need the folder, the changes need the file.
void requireWritable(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!mayWrite(folder))
        throw DatabaseError(QStringLiteral("The folder %1 that holds the database file %2 cannot be written, "
                                           "so nothing could be stored.")
                                .arg(native(folder), native(path)),
                            DatabaseError::Kind::ReadOnly);
    if (!mayWrite(path))
        throw DatabaseError(QStringLiteral("The database file %1 is read-only, so nothing could be stored.")
                                .arg(native(path)),
                            DatabaseError::Kind::ReadOnly);
}

void removeBuilding(const QString& building)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(building + QLatin1String(suffix));
}

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The cipher settings of SQLCipher 3, for the main database ("") or an attached one ("name.").
QByteArray cipherPragmas(const QByteArray& schemaPrefix)
{
    return "PRAGMA " + schemaPrefix + "cipher_page_size = 4096; PRAGMA " + schemaPrefix +
           "kdf_iter = 256000;";
}

} // namespace

void SyncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

void ApplyCipherSettings(sqlite3* db, const QString& password)
{
    const QByteArray key = password.toUtf8();
    if (key.isEmpty())
        throw DatabaseError(QStringLiteral("The database password is empty."), DatabaseError::Kind::Settings);
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("the database key could not be set: ") + engineMessage(db));
    // SQLCipher 3's defaults scan about four times slower with 1 KiB pages; the iteration count is the
    // one SQLCipher 4 uses. Both must be the same on every create and open.
    run(db, cipherPragmas({}).constData());
}

void ApplyAttachedCipherSettings(sqlite3* db, const QByteArray& schema)
{
    run(db, cipherPragmas(schema + '.').constData());
}

void ApplyDurabilitySettings(sqlite3* db)
{
    run(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
}

Connection Connection::open(const QString& path, const QString& password, int busyTimeoutMs)
{
    const QFileInfo file(path);
    if (!file.exists())
        throw DatabaseError(QStringLiteral("The database file %1 does not exist.").arg(path),
                            DatabaseError::Kind::Missing);
    if (!file.isFile() || file.size() == 0)
        throw DatabaseError(QStringLiteral("The database file %1 is empty or not a file.").arg(path),
                            DatabaseError::Kind::Damaged);
    requireWritable(path);

    sqlite3* db = nullptr;
    const QByteArray name = path.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        fail(db, QStringLiteral("The database file %1 cannot be opened").arg(path));
    // Before the first read: a program that holds the database for a moment (another copy starting, say)
    // is waited for instead of refused.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    const QString waited =
        QStringLiteral("The database file %1 is in use by another program: it stayed locked "
                       "while Vitacard waited %2 seconds for it.")
            .arg(path)
            .arg(busyTimeoutMs / 1000.0);
    try {
        ApplyCipherSettings(db, password);
        // The first read decrypts the first page: a wrong key and a file that is not a database both fail
        // here, with the same error code.
        try {
            try {
                run(db, "SELECT count(*) FROM sqlite_master;");
            } catch (const DatabaseError& error) {
                if (error.kind() == DatabaseError::Kind::Locked)
                    throw;
                // A first page torn by a power cut is repaired from the write-ahead log when the failed
                // connection closes (its checkpoint writes the page back): read once more, on a new
                // connection, before calling the file unreadable.
                sqlite3_close_v2(db);
                db = nullptr;
                if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                    nullptr) != SQLITE_OK)
                    throw;
                sqlite3_busy_timeout(db, busyTimeoutMs);
                ApplyCipherSettings(db, password);
                run(db, "SELECT count(*) FROM sqlite_master;");
            }
        } catch (const DatabaseError& error) {
            if (error.kind() == DatabaseError::Kind::Locked)
                throw;
            throw DatabaseError(QStringLiteral("The database file %1 cannot be read: either the database "
                                               "password setting is wrong or the file is damaged (%2).")
                                    .arg(path, error.message()),
                                DatabaseError::Kind::Unreadable);
        }
        // The engine opens a file it may not write for reading only, without saying so.
        if (sqlite3_db_readonly(db, "main") == 1)
            throw DatabaseError(QStringLiteral("The database file %1 can only be read, so nothing could be "
                                               "stored.")
                                    .arg(path),
                                DatabaseError::Kind::ReadOnly);
        ApplyDurabilitySettings(db);
        // Taking the write lock once tells now whether stores will work.
        run(db, "BEGIN IMMEDIATE; ROLLBACK;");
    } catch (const DatabaseError& error) {
        sqlite3_close_v2(db);
        switch (error.kind()) {
        case DatabaseError::Kind::Locked:
            throw DatabaseError(waited, DatabaseError::Kind::Locked);
        case DatabaseError::Kind::ReadOnly:
            throw DatabaseError(
                QStringLiteral("The database file %1 cannot be written (%2).").arg(path, error.message()),
                DatabaseError::Kind::ReadOnly);
        case DatabaseError::Kind::Settings:
        case DatabaseError::Kind::Unreadable:
            throw;
        default:
            throw DatabaseError(
                QStringLiteral("The database file %1 cannot be opened: %2.").arg(path, error.message()),
                error.kind());
        }
    }
    return Connection(db, path);
}

QString Connection::buildingPath(const QString& path)
{
    return path + QStringLiteral(".new");
}

void Connection::create(const QString& path, const QString& password)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw DatabaseError(QStringLiteral("The database file %1 exists already.").arg(path));
    const QString folder = QFileInfo(path).absolutePath();
    if (!mayWrite(folder))
        throw DatabaseError(QStringLiteral("The database file %1 cannot be created: the folder %2 cannot be "
                                           "written.")
                                .arg(path, native(folder)),
                            DatabaseError::Kind::ReadOnly);

    // Left over from a creation that was ended before it was complete.
    const QString building = buildingPath(path);
    removeBuilding(building);
    const auto failed = [&](const QString& why, DatabaseError::Kind kind = DatabaseError::Kind::Other) {
        removeBuilding(building);
        return DatabaseError(QStringLiteral("The database file %1 cannot be created: %2").arg(path, why),
                             kind);
    };

    // The file is made here, for its owner only whatever the umask; the engine gives its journal files the
    // database file's mode.
    {
        QFile file(building);
        if (!file.open(QIODevice::NewOnly | QIODevice::ReadWrite, OwnerOnly) ||
            !file.setPermissions(OwnerOnly))
            throw failed(file.errorString());
    }

    sqlite3* db = nullptr;
    const QByteArray name = building.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString why = engineMessage(db);
        sqlite3_close_v2(db);
        throw failed(why);
    }
    try {
        ApplyCipherSettings(db, password);
        run(db, "PRAGMA synchronous = FULL;");
        run(db, "BEGIN;");
        run(db, Schema::createTablesSql().constData());
        run(db, "COMMIT;");
    } catch (const DatabaseError& error) {
        sqlite3_close_v2(db);
        throw failed(error.message(), error.kind());
    }
    if (sqlite3_close_v2(db) != SQLITE_OK)
        throw failed(QStringLiteral("it cannot be closed."));
    // Complete: it takes its name now. The rename never replaces a file that appeared meanwhile.
    if (!QFile::rename(building, path))
        throw failed(QStringLiteral("it cannot be given its name."));
    SyncFolder(folder);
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
