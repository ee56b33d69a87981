// What check, backup and rekey share on an open database: its figures, its integrity, its cipher, and an
// encrypted copy of it that is checked before anyone relies on it.
#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

struct DatabaseFigures
{
    qint64 cards = 0;
    qint64 accounts = 0;
};

DatabaseFigures ReadFigures(sqlite3* db);
// What PRAGMA integrity_check finds; empty when it says "ok".
QStringList IntegrityProblems(sqlite3* db);
// "SQLCipher 3.4.1, AES-256-CBC, cipher_page_size 4096, kdf_iter 256000, HMAC on"
QString CipherDescription(sqlite3* db);

// Makes a new empty file in `folder` that only its owner can read, named `prefix` and a random part.
QString NewPrivateFile(const QString& folder, const QString& prefix);

// Copies the open database into the empty file `path` (sqlcipher_export), encrypted with `key` and the
// program's cipher settings, in one read transaction. Returns what it copied.
DatabaseFigures WriteEncryptedCopy(sqlite3* db, const QString& path, const QString& key);

// A copy (a backup) opened read-only with its key and the program's cipher settings, checked: encrypted,
// passing integrity_check; refuses otherwise. Nothing is written beside it.
class CheckedCopy
{
public:
    // `keyName` says in the refusal what did not open it ("its key", "this passphrase").
    CheckedCopy(const QString& path, const QString& key, const QString& keyName = QStringLiteral("its key"));
    ~CheckedCopy();
    CheckedCopy(const CheckedCopy&) = delete;
    CheckedCopy& operator=(const CheckedCopy&) = delete;
    sqlite3* handle() const { return m_db; }
    const DatabaseFigures& figures() const { return m_figures; }

private:
    sqlite3* m_db = nullptr;
    DatabaseFigures m_figures;
};

// Opens the copy at `path` read-only with `key` and the program's cipher settings, and refuses unless it
// is encrypted, passes integrity_check and holds `expected`.
void VerifyCopy(const QString& path, const QString& key, const DatabaseFigures& expected);
