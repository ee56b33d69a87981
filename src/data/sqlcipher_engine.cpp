/*
 * Reads and writes records as SQL on one open SQLCipher connection, carrying each column as text
 * or Null. Single-row changes and lookups take a prepared statement from a per-table cache, bind
 * its slots, step it once and reset it on leaving, while scans and counts prepare a statement for
 * one use and finalize it. Updates and deletions also bind the values the caller last saw, and
 * their result tells whether a row still matched. Failures are thrown as DatabaseError with the
 * connection's message, and the bulk insert runs in a transaction of its own.
 */
#include "sqlcipher_engine.h"

#include "database_error.h"

#include <QScopeGuard>
#include <sqlcipher/sqlite3.h>

namespace {

// Makes a cached statement ready for its next use on every way out, exceptions included. Clearing
// the bindings also drops pointers that insertRows bound without a copy, before the memory behind
// them goes.
struct StatementReset
{
    sqlite3_stmt* stmt;
    ~StatementReset()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// A snapshot row stands for the table row with its rowid only while that row still holds the values the
// snapshot holds: another connection may have changed it, or deleted it and added a record that took the
// same rowid. Changes and deletions go only to the row the snapshot shows.
QString RowCriterion(const TableShape& table)
{
    // IS rather than =, because a Null compared with = never matches. For columns a and b this
    // gives rowid=? AND "a" IS ? AND "b" IS ?, so the row id is bound first and the snapshot
    // follows in column order.
    QString criterion = QStringLiteral("rowid=?");
    for (const QString& column : table.columns)
        criterion += QStringLiteral(" AND %1 IS ?").arg(QuotedIdentifier(column));
    return criterion;
}

QByteArray StatementText(const TableShape& table, SqlCipherEngine::Kind kind)
{
    const QString name = QuotedIdentifier(table.name);
    QStringList names, placeholders, assignments;
    for (const QString& column : table.columns) {
        names << QuotedIdentifier(column);
        placeholders << QStringLiteral("?");
        assignments << QuotedIdentifier(column) + QStringLiteral("=?");
    }
    switch (kind) {
    // The texts go in through one arg call with several arguments, so a "%2" inside a table or
    // column name is not taken for a place to fill.
    case SqlCipherEngine::Insert:
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(name, names.join(u','), placeholders.join(u','))
            .toUtf8();
    case SqlCipherEngine::Update:
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
            .arg(name, assignments.join(u','), RowCriterion(table))
            .toUtf8();
    case SqlCipherEngine::Delete:
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(name, RowCriterion(table)).toUtf8();
    default:
        return QStringLiteral("SELECT 1 FROM %1 WHERE rowid=?").arg(name).toUtf8();
    }
}

} // namespace

SqlCipherEngine::~SqlCipherEngine()
{
    // Kinds that were never prepared are still null, which sqlite3_finalize ignores. The
    // connection must still be open here.
    for (Statements& statements : m_statements)
        for (sqlite3_stmt* stmt : statements.stmt)
            sqlite3_finalize(stmt);
}

void SqlCipherEngine::fail(const QString& what) const
{
    // The message is that of the connection's latest failed call, so call this before anything
    // else runs on the connection.
    throw DatabaseError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
}

sqlite3_stmt* SqlCipherEngine::statement(const TableShape& table, Kind kind)
{
    // A reference into the hash, so preparing fills the cache directly. The key is the table's
    // name alone: a shape with the same name but other columns would get the statement made for
    // the first one.
    sqlite3_stmt*& cache = m_statements[table.name].stmt[kind];
    if (cache)
        return cache;
    const QByteArray text = StatementText(table, kind);
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &cache, nullptr) != SQLITE_OK) {
        // The slot stays empty after a failure, so the next call prepares again.
        cache = nullptr;
        fail(QStringLiteral("A statement on \"%1\" cannot be prepared").arg(table.name));
    }
    return cache;
}

// Binds the values to consecutive slots counted from 1: two values with firstSlot 4 go to slots 4
// and 5. SQLITE_TRANSIENT makes SQLite copy each text, so the views need to last only for this
// call.
void SqlCipherEngine::bindValues(sqlite3_stmt* stmt, const TableShape& table,
                                 std::span<const StoredValue> values, int firstSlot)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int slot = int(i) + firstSlot;
        // An empty view may hold no address, which SQLite would take for Null.
        const int rc = values[i] ? sqlite3_bind_text(stmt, slot, values[i]->empty() ? "" : values[i]->data(),
                                                     int(values[i]->size()), SQLITE_TRANSIENT)
                                 : sqlite3_bind_null(stmt, slot);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("A value for \"%1\" cannot be stored").arg(table.name));
    }
}

sqlite3_stmt* SqlCipherEngine::prepareScan(const TableShape& table, bool withRowid, const QString& failure)
{
    QStringList selected;
    if (withRowid)
        selected << QStringLiteral("rowid");
    for (const QString& column : table.columns)
        selected << QuotedIdentifier(column);
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                               .arg(selected.join(u','), QuotedIdentifier(table.name))
                               .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        fail(failure);
    return stmt;
}

void SqlCipherEngine::readRows(const TableShape& table, PackedRows& store, std::vector<PackedRows::Ref>& rows)
{
    const QString failure = QStringLiteral("The table \"%1\" cannot be read").arg(table.name);
    sqlite3_stmt* stmt = prepareScan(table, true, failure);
    const int count = int(table.columns.size());
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < count; ++i) {
            // Column 0 is the row id, so the table's columns start at 1. The type is asked before
            // the text, since a conversion to text may change it.
            if (sqlite3_column_type(stmt, i + 1) == SQLITE_NULL) {
                store.addNull();
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i + 1));
                // Asked after the text, so that the length is that of the UTF-8 form just made.
                store.addField(text, std::size_t(sqlite3_column_bytes(stmt, i + 1)));
            }
        }
        rows.push_back(store.storeRow(sqlite3_column_int64(stmt, 0)));
    }
    // Finalized before the check, because fail throws. Rows read before an error stay in `rows`.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(failure);
}

std::int64_t SqlCipherEngine::insertRow(const TableShape& table, std::span<const StoredValue> values)
{
    sqlite3_stmt* stmt = statement(table, Insert);
    StatementReset reset{stmt};
    bindValues(stmt, table, values, 1);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail(QStringLiteral("The new record cannot be stored in \"%1\"").arg(table.name));
    // The connection keeps only its latest row id, so it is read before any other insert can run.
    return sqlite3_last_insert_rowid(m_db);
}

bool SqlCipherEngine::updateRow(const TableShape& table, std::int64_t rowid,
                                std::span<const StoredValue> snapshot, std::span<const StoredValue> values)
{
    sqlite3_stmt* stmt = statement(table, Update);
    StatementReset reset{stmt};
    bindValues(stmt, table, values, 1);
    // With two columns the new values take slots 1 and 2, the row id slot 3 and the snapshot slots
    // 4 and 5, the order of the placeholders in the UPDATE text.
    const int rowSlot = int(values.size()) + 1;
    sqlite3_bind_int64(stmt, rowSlot, rowid);
    bindValues(stmt, table, snapshot, rowSlot + 1);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail(QStringLiteral("The change cannot be stored in \"%1\"").arg(table.name));
    // No row changed means that the row is gone or no longer holds the snapshot, which is an
    // answer and not an error. A row that matched counts even when the new values equal the old.
    return sqlite3_changes(m_db) > 0;
}

bool SqlCipherEngine::deleteRow(const TableShape& table, std::int64_t rowid,
                                std::span<const StoredValue> snapshot)
{
    sqlite3_stmt* stmt = statement(table, Delete);
    StatementReset reset{stmt};
    sqlite3_bind_int64(stmt, 1, rowid);
    bindValues(stmt, table, snapshot, 2);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail(QStringLiteral("The record cannot be deleted from \"%1\"").arg(table.name));
    return sqlite3_changes(m_db) > 0;
}

// Looks at the row id only: a different record that has taken the same one counts as existing too.
bool SqlCipherEngine::rowExists(const TableShape& table, std::int64_t rowid)
{
    sqlite3_stmt* stmt = statement(table, Exists);
    StatementReset reset{stmt};
    sqlite3_bind_int64(stmt, 1, rowid);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(QStringLiteral("The record cannot be looked up in \"%1\"").arg(table.name));
    return rc == SQLITE_ROW;
}

std::int64_t SqlCipherEngine::countRows(const TableShape& table)
{
    const QByteArray sql =
        QStringLiteral("SELECT count(*) FROM %1").arg(QuotedIdentifier(table.name)).toUtf8();
    const QString failure = QStringLiteral("The records of \"%1\" cannot be counted").arg(table.name);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        fail(failure);
    const auto finalize = qScopeGuard([stmt] { sqlite3_finalize(stmt); });
    if (sqlite3_step(stmt) != SQLITE_ROW)
        fail(failure);
    return sqlite3_column_int64(stmt, 0);
}

// The views passed to `visit` point into SQLite's memory and last until the next step, and the
// vector is reused for each row, so a visitor must copy what it keeps.
void SqlCipherEngine::visitRows(const TableShape& table, const RowVisitor& visit)
{
    const QString failure = QStringLiteral("The table \"%1\" cannot be read").arg(table.name);
    sqlite3_stmt* stmt = prepareScan(table, false, failure);
    const auto finalize = qScopeGuard([stmt] { sqlite3_finalize(stmt); });
    std::vector<StoredValue> values(std::size_t(table.columns.size()));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < int(values.size()); ++i) {
            // No text for Null, or when SQLite runs out of memory making it: the type tells them apart.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            if (text)
                values[std::size_t(i)] = std::string_view(text, std::size_t(sqlite3_column_bytes(stmt, i)));
            else if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
                values[std::size_t(i)].reset();
            else
                fail(failure);
        }
        visit(values);
    }
    if (rc != SQLITE_DONE)
        fail(failure);
}

std::int64_t SqlCipherEngine::insertRows(const TableShape& table, const RowSource& next,
                                         const std::function<void(std::int64_t)>& progress)
{
    const QString what = QStringLiteral("The new records cannot be stored in \"%1\"").arg(table.name);
    // IMMEDIATE: another writer makes the start wait or fail, never the commit after every row went in.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(what);
    std::int64_t stored = 0;
    // The start stands outside the try: when it fails, for instance inside a transaction already
    // open, nothing is rolled back that this call did not begin.
    try {
        sqlite3_stmt* stmt = statement(table, Insert);
        StatementReset reset{stmt};
        std::vector<StoredValue> values;
        while (next(values)) {
            // The values stay valid until the next row is asked for, after this one is stored: bound
            // without a copy.
            for (std::size_t i = 0; i < values.size(); ++i) {
                const int slot = int(i) + 1;
                const int rc =
                    values[i] ? sqlite3_bind_text(stmt, slot, values[i]->empty() ? "" : values[i]->data(),
                                                  int(values[i]->size()), SQLITE_STATIC)
                              : sqlite3_bind_null(stmt, slot);
                if (rc != SQLITE_OK)
                    fail(what);
            }
            if (sqlite3_step(stmt) != SQLITE_DONE)
                fail(what);
            // Frees the statement for the next row but keeps its bindings, so each row must give a
            // value for every column to replace them.
            sqlite3_reset(stmt);
            // For 2500 rows this reports 1024 and 2048, and the call after the commit reports
            // 2500.
            if (++stored % 1024 == 0 && progress)
                progress(stored);
        }
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(what);
    } catch (...) {
        // Also reached when `next` or `progress` throws. The exception already holds its message,
        // so the rollback cannot overwrite it.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (progress)
        progress(stored);
    return stored;
}
