/*
 * Reads the figures, integrity and cipher of an open SQLCipher database, and writes and checks
 * encrypted copies of it. WriteEncryptedCopy attaches the target file under a fixed schema name,
 * exports into it inside one transaction and detaches it again, returning the counts it saw.
 * CheckedCopy opens such a file on a connection of its own, and VerifyCopy compares what it finds
 * there with expected counts. Engine errors travel as DatabaseError, and CheckedCopy turns them
 * into refusals that name the file and the key.
 */
#include "encrypted_copy.h"

#include "command.h"

#include "data/connection.h"
#include "data/database_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QUrl>
#include <sqlcipher/sqlite3.h>

namespace {

// The schema name of the copy while it is attached (ours, never outside input).
const QByteArray CopySchema = "vitacard_copy";

// SQLite keeps only the message of the latest call on the connection, so this must be read before
// another statement runs on db.
QString engineError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

QStringList column(sqlite3* db, const char* sql)
{
    QStringList values;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("The database cannot be checked: %1").arg(engineError(db)));
    int rc;
    // The text SQLite returns is valid only until the next step; fromUtf8 copies it in time.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    // The statement is finalized before the check so that it is released on both paths; after a
    // failed step, finalizing keeps that step's error, so the message still fits.
    if (rc != SQLITE_DONE)
        throw DatabaseError(QStringLiteral("The database cannot be checked: %1").arg(engineError(db)));
    return values;
}

void exec(sqlite3* db, const char* sql, const QString& what)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(what + QStringLiteral(": ") + engineError(db));
}

} // namespace

// Two separate statements: on a database that others may write, the two counts belong together
// only inside a transaction, as in WriteEncryptedCopy. A missing table raises DatabaseError.
DatabaseFigures ReadFigures(sqlite3* db)
{
    const auto count = [db](const char* sql) { return column(db, sql).value(0).toLongLong(); };
    return {count("SELECT count(*) FROM vitacard"), count("SELECT count(*) FROM Login")};
}

QStringList IntegrityProblems(sqlite3* db)
{
    QStringList result = column(db, "PRAGMA integrity_check");
    // Healthy means exactly one row reading ok; anything else is returned whole as the list of
    // problems.
    if (result == QStringList{QStringLiteral("ok")})
        return {};
    return result;
}

QString CipherDescription(sqlite3* db)
{
    const auto first = [db](const char* sql) { return column(db, sql).value(0); };
    return QStringLiteral("SQLCipher %1, %2, cipher_page_size %3, kdf_iter %4, HMAC %5")
        .arg(first("PRAGMA cipher_version"), first("PRAGMA cipher"), first("PRAGMA cipher_page_size"),
             first("PRAGMA kdf_iter"),
             first("PRAGMA cipher_use_hmac") == QLatin1String("1") ? QStringLiteral("on")
                                                                   : QStringLiteral("off"));
}

QString NewPrivateFile(const QString& folder, const QString& prefix)
{
    // QTemporaryFile creates its file exclusively, with mode 0600.
    QTemporaryFile file(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX")));
    // The file must outlive the QTemporaryFile object; from here on the caller owns it and has to
    // remove it when it is not needed.
    file.setAutoRemove(false);
    if (!file.open())
        Refuse(QStringLiteral("A file cannot be created in the folder %1: %2.")
                   .arg(QDir::toNativeSeparators(folder), file.errorString()));
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.fileName();
}

DatabaseFigures WriteEncryptedCopy(sqlite3* db, const QString& path, const QString& key)
{
    const QString what = QStringLiteral("The copy %1 cannot be written").arg(QDir::toNativeSeparators(path));
    // The file name and the key are bound values: neither is ever part of the statement's text.
    sqlite3_stmt* attach = nullptr;
    const QByteArray sql = "ATTACH DATABASE ?1 AS " + CopySchema + " KEY ?2";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &attach, nullptr) != SQLITE_OK)
        throw DatabaseError(what + QStringLiteral(": ") + engineError(db));
    const QByteArray file = QFile::encodeName(path);
    const QByteArray keyBytes = key.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding does not depend
    // on the lifetime of these arrays.
    sqlite3_bind_text(attach, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(attach, 2, keyBytes.constData(), int(keyBytes.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE)
        throw DatabaseError(what + QStringLiteral(": ") + engineError(db));

    DatabaseFigures figures;
    try {
        // Must come before the export: the cipher settings decide how pages are laid out and
        // encrypted, so they have to be in place before the first page is written.
        ApplyAttachedCipherSettings(db, CopySchema);
        // One read transaction: the figures are those of exactly what is copied.
        exec(db, "BEGIN", what);
        figures = ReadFigures(db);
        exec(db, ("SELECT sqlcipher_export('" + CopySchema + "')").constData(), what);
        exec(db, "COMMIT", what);
    } catch (...) {
        // The rollback comes first because SQLite does not detach a database in the middle of a
        // transaction. Both results are ignored, so the first error is the one that is rethrown,
        // and detaching frees the schema name for another copy on this connection.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(db, ("DETACH DATABASE " + CopySchema).constData(), nullptr, nullptr, nullptr);
        throw;
    }
    exec(db, ("DETACH DATABASE " + CopySchema).constData(), what);
    return figures;
}

CheckedCopy::CheckedCopy(const QString& path, const QString& key, const QString& keyName)
{
    const QString name = QDir::toNativeSeparators(path);
    {
        // Never a copy that anyone could read: SQLite's plain header means no encryption.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            Refuse(QStringLiteral("The copy %1 cannot be read: %2.").arg(name, file.errorString()));
        // The header is 15 characters and a zero byte, so the length 16 is given explicitly;
        // without it the comparison would stop short of the zero.
        if (file.read(16) == QByteArray("SQLite format 3\0", 16))
            Refuse(QStringLiteral("The copy %1 is not encrypted; it was not used.").arg(name));
    }
    // Read-only as a file name's parameter, not as the connection's flag: a copy can then be attached to
    // this connection and written (restore re-keys the backup into a new file so).
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro";
    // The path is percent-encoded, so that a ?, # or % in a file name is not taken for a part of
    // the URI. SQLite usually hands back a connection even when opening fails, which is why the
    // message is read from it and it is closed.
    if (sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
        const QString why = engineError(m_db);
        sqlite3_close_v2(m_db);
        Refuse(QStringLiteral("The copy %1 cannot be opened: %2.").arg(name, why));
    }
    try {
        // SQLCipher accepts any key here and notices a wrong one only when the first page is read,
        // so a bad key shows up as a DatabaseError in the integrity check below.
        ApplyCipherSettings(m_db, key);
        const QStringList problems = IntegrityProblems(m_db);
        if (!problems.isEmpty())
            Refuse(QStringLiteral("The copy %1 fails its integrity check (%2).")
                       .arg(name, problems.join(QStringLiteral("; "))));
        // Also proves that both tables exist: a file that opens but lacks one of them ends in the
        // refusal below.
        m_figures = ReadFigures(m_db);
    } catch (const DatabaseError& error) {
        // The destructor does not run for an object whose constructor throws, so each way out of
        // here closes the connection itself. The integrity refusal is no DatabaseError and passes
        // through the second handler unchanged.
        sqlite3_close_v2(m_db);
        Refuse(QStringLiteral("The copy %1 does not open with %2: %3").arg(name, keyName, error.message()));
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

CheckedCopy::~CheckedCopy()
{
    sqlite3_close_v2(m_db);
}

// Opens the file anew, so it judges what can really be read back with the key. Beyond the
// integrity check it compares the number of records, not their contents.
void VerifyCopy(const QString& path, const QString& key, const DatabaseFigures& expected)
{
    const CheckedCopy copy(path, key);
    const DatabaseFigures& found = copy.figures();
    if (found.cards != expected.cards || found.accounts != expected.accounts)
        Refuse(QStringLiteral("The copy %1 holds %2 cards and %3 accounts instead of %4 and %5.")
                   .arg(QDir::toNativeSeparators(path))
                   .arg(found.cards)
                   .arg(found.accounts)
                   .arg(expected.cards)
                   .arg(expected.accounts));
}
