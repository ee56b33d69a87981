#include "record_set.h"

#include "database_error.h"
#include "text_fold.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>

namespace {

// Numbers every opening of a record set, so that row keys of different snapshots never meet.
std::uint64_t NextGeneration()
{
    static std::atomic<std::uint64_t> generations{0};
    return ++generations;
}

QString quotedIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

[[noreturn]] void failStatement(sqlite3* db, const QString& what)
{
    throw DatabaseError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

struct StatementReset
{
    sqlite3_stmt* stmt;
    ~StatementReset()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

struct StatementFinalize
{
    sqlite3_stmt* stmt;
    ~StatementFinalize() { sqlite3_finalize(stmt); }
};

} // namespace

RecordSet::RecordSet(sqlite3* db, const QString& table, const QStringList& columns)
    : m_db(db), m_generation(NextGeneration()), m_table(table), m_columns(columns)
{
    QStringList selected;
    for (const QString& column : columns)
        selected << quotedIdentifier(column);
    const QByteArray sql = QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                               .arg(selected.join(u','), quotedIdentifier(table))
                               .toUtf8();

    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        m_db = nullptr;
        failStatement(db, QStringLiteral("The table \"%1\" cannot be read").arg(table));
    }
    const int count = int(columns.size());
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < count; ++i) {
            if (sqlite3_column_type(stmt, i + 1) == SQLITE_NULL) {
                m_store.addNull();
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i + 1));
                m_store.addField(text, std::size_t(sqlite3_column_bytes(stmt, i + 1)));
            }
        }
        m_rows.push_back(m_store.storeRow(sqlite3_column_int64(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        m_rows.clear();
        m_store.clear();
        m_db = nullptr;
        failStatement(db, QStringLiteral("The table \"%1\" cannot be read").arg(table));
    }
    m_rows.shrink_to_fit();
    m_current = 0;
}

RecordSet::~RecordSet()
{
    Close();
}

void RecordSet::Close()
{
    for (sqlite3_stmt** stmt : {&m_insert, &m_update, &m_delete}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    m_db = nullptr;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_store.clear();
    m_pending.reset();
    m_current = 0;
}

void RecordSet::requireOpen() const
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("The record set \"%1\" is not open.").arg(m_table));
}

void RecordSet::requireField(int column) const
{
    requireCurrent("Reading a field");
    if (column < 0 || column >= m_columns.size())
        throw DatabaseError(
            QStringLiteral("The table \"%1\" has no field number %2.").arg(m_table).arg(column));
}

void RecordSet::requireCurrent(const char* operation) const
{
    requireOpen();
    if (m_current >= m_rows.size() && !(m_pending && m_pending->isNew))
        throw DatabaseError(QStringLiteral("%1: there is no current record in \"%2\".")
                                .arg(QString::fromLatin1(operation), m_table));
}

int RecordSet::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw DatabaseError(QStringLiteral("The table \"%1\" has no field \"%2\".").arg(m_table, name));
}

Value RecordSet::rowValue(PackedRows::Ref row, int column) const
{
    return m_store.field(row, column);
}

std::vector<Value> RecordSet::unpackRow(PackedRows::Ref row) const
{
    std::vector<Value> values;
    values.reserve(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i)
        values.push_back(rowValue(row, i));
    return values;
}

bool RecordSet::AtEOF() const
{
    requireOpen();
    return m_current >= m_rows.size() && !(m_pending && m_pending->isNew);
}

int RecordSet::RecordCount() const
{
    requireOpen();
    return int(m_rows.size());
}

void RecordSet::moveTo(std::size_t index)
{
    requireOpen();
    storePending();
    m_current = std::min(index, m_rows.size());
}

void RecordSet::MoveFirst()
{
    moveTo(0);
}

void RecordSet::MoveNext()
{
    requireOpen();
    if (m_current >= m_rows.size() && !(m_pending && m_pending->isNew))
        throw DatabaseError(
            QStringLiteral("MoveNext: the record set \"%1\" stands at its end.").arg(m_table));
    // A new record is stored first: it then stands at the end, and the move goes on from there.
    storePending();
    moveTo(m_current + 1);
}

void RecordSet::Find(const QString& field, const QString& value)
{
    requireOpen();
    const int column = columnIndex(field);
    storePending();
    // Compared as stored, without making a string of every record, with the value as it would be stored.
    const CaseFreeMatch sought(StorableText(value));
    std::size_t i = m_current;
    for (; i < m_rows.size(); ++i) {
        const std::optional<std::string_view> candidate = m_store.fieldUtf8(m_rows[i], column);
        if (candidate && sought.matches(*candidate))
            break;
    }
    m_current = i;
}

Value RecordSet::Field(const QString& name) const
{
    const int column = columnIndex(name);
    requireCurrent("Reading a field");
    if (m_pending)
        return m_pending->values[column];
    return rowValue(m_rows[m_current], column);
}

std::optional<std::string_view> RecordSet::FieldUtf8(int column, std::string& scratch) const
{
    requireField(column);
    if (m_pending) {
        const Value& value = m_pending->values[std::size_t(column)];
        if (!value)
            return std::nullopt;
        const QByteArray utf8 = StoredUtf8(*value);
        scratch.assign(utf8.constData(), std::size_t(utf8.size()));
        return std::string_view(scratch);
    }
    return m_store.fieldUtf8(m_rows[m_current], column);
}

void RecordSet::SetField(const QString& name, const Value& value)
{
    const int column = columnIndex(name);
    requireCurrent("Setting a field");
    if (!m_pending)
        m_pending = Pending{false, unpackRow(m_rows[m_current])};
    // Held as it will be stored, so that it reads back the same before and after the store.
    m_pending->values[column] = value ? Value(StorableText(*value)) : Null;
}

void RecordSet::AddNew()
{
    requireOpen();
    storePending();
    m_pending = Pending{true, std::vector<Value>(m_columns.size())};
}

void RecordSet::CancelUpdate()
{
    requireOpen();
    m_pending.reset();
}

void RecordSet::Update()
{
    requireOpen();
    storePending();
}

sqlite3_stmt* RecordSet::statement(sqlite3_stmt*& cache, QByteArray (RecordSet::*sql)() const)
{
    if (cache)
        return cache;
    const QByteArray text = (this->*sql)();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &cache, nullptr) != SQLITE_OK) {
        cache = nullptr;
        failStatement(m_db, QStringLiteral("A statement on \"%1\" cannot be prepared").arg(m_table));
    }
    return cache;
}

QByteArray RecordSet::insertSql() const
{
    QStringList names, placeholders;
    for (const QString& column : m_columns) {
        names << quotedIdentifier(column);
        placeholders << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quotedIdentifier(m_table), names.join(u','), placeholders.join(u','))
        .toUtf8();
}

QByteArray RecordSet::updateSql() const
{
    QStringList assignments;
    for (const QString& column : m_columns)
        assignments << quotedIdentifier(column) + QStringLiteral("=?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
        .arg(quotedIdentifier(m_table), assignments.join(u','), rowCriterion())
        .toUtf8();
}

void RecordSet::refuseChangedElsewhere(const QString& consequence)
{
    // Gone from the table already: it leaves the snapshot too, so that lists filled again lose it.
    if (!rowExists(m_store.rowid(m_rows[m_current]))) {
        m_pending.reset();
        m_rows.erase(m_rows.begin() + std::ptrdiff_t(m_current));
        throw RecordChangedElsewhere(
            QStringLiteral("The record was deleted by another program since it was read."));
    }
    throw RecordChangedElsewhere(
        QStringLiteral("The record was changed by another program since it was read; ") + consequence);
}

bool RecordSet::rowExists(std::int64_t rowid) const
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql =
        QStringLiteral("SELECT 1 FROM %1 WHERE rowid=?").arg(quotedIdentifier(m_table)).toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        failStatement(m_db, QStringLiteral("The record cannot be looked up in \"%1\"").arg(m_table));
    StatementFinalize finalize{stmt};
    sqlite3_bind_int64(stmt, 1, rowid);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        failStatement(m_db, QStringLiteral("The record cannot be looked up in \"%1\"").arg(m_table));
    return rc == SQLITE_ROW;
}

QByteArray RecordSet::deleteSql() const
{
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedIdentifier(m_table), rowCriterion()).toUtf8();
}

void RecordSet::bindValues(sqlite3_stmt* stmt, const std::vector<Value>& values, int firstSlot)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int slot = int(i) + firstSlot;
        int rc;
        if (values[i]) {
            const QByteArray text = StoredUtf8(*values[i]);
            rc = sqlite3_bind_text(stmt, slot, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(stmt, slot);
        }
        if (rc != SQLITE_OK)
            failStatement(m_db, QStringLiteral("A value for \"%1\" cannot be stored").arg(m_table));
    }
}

// A snapshot row stands for the table row with its rowid only while that row still holds the values the
// snapshot holds: another connection may have changed it, or deleted it and added a record that took the
// same rowid. Changes and deletions go only to the row the snapshot shows.
QString RecordSet::rowCriterion() const
{
    QString criterion = QStringLiteral("rowid=?");
    for (const QString& column : m_columns)
        criterion += QStringLiteral(" AND %1 IS ?").arg(quotedIdentifier(column));
    return criterion;
}

// The snapshot's own bytes name the row, not a text made from them: bytes another program stored that are
// not UTF-8 would not survive the way through a string, and the row could then never be changed.
void RecordSet::bindRow(sqlite3_stmt* stmt, int firstSlot, PackedRows::Ref row)
{
    if (sqlite3_bind_int64(stmt, firstSlot, m_store.rowid(row)) != SQLITE_OK)
        failStatement(m_db, QStringLiteral("A record of \"%1\" cannot be named").arg(m_table));
    for (int i = 0; i < m_columns.size(); ++i) {
        const int slot = firstSlot + 1 + i;
        const std::optional<std::string_view> bytes = m_store.fieldUtf8(row, i);
        const int rc =
            bytes ? sqlite3_bind_text(stmt, slot, bytes->data(), int(bytes->size()), SQLITE_TRANSIENT)
                  : sqlite3_bind_null(stmt, slot);
        if (rc != SQLITE_OK)
            failStatement(m_db, QStringLiteral("A record of \"%1\" cannot be named").arg(m_table));
    }
}

void RecordSet::storePending()
{
    if (!m_pending)
        return;
    if (m_pending->isNew) {
        sqlite3_stmt* stmt = statement(m_insert, &RecordSet::insertSql);
        StatementReset reset{stmt};
        bindValues(stmt, m_pending->values);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            failStatement(m_db, QStringLiteral("The new record cannot be stored in \"%1\"").arg(m_table));
        // A new row takes the highest rowid, so it belongs at the end of the table's order.
        m_rows.push_back(m_store.store(sqlite3_last_insert_rowid(m_db), m_pending->values));
        m_current = m_rows.size() - 1;
    } else {
        sqlite3_stmt* stmt = statement(m_update, &RecordSet::updateSql);
        StatementReset reset{stmt};
        bindValues(stmt, m_pending->values);
        PackedRows::Ref& row = m_rows[m_current];
        bindRow(stmt, int(m_columns.size()) + 1, row);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            failStatement(m_db, QStringLiteral("The change cannot be stored in \"%1\"").arg(m_table));
        if (sqlite3_changes(m_db) == 0)
            refuseChangedElsewhere(QStringLiteral("the change was not stored."));
        row = m_store.store(m_store.rowid(row), m_pending->values);
    }
    m_pending.reset();
}

void RecordSet::Delete()
{
    requireOpen();
    if (m_pending && m_pending->isNew)
        throw DatabaseError(
            QStringLiteral("Delete: the new record in \"%1\" is not stored yet.").arg(m_table));
    requireCurrent("Delete");
    sqlite3_stmt* stmt = statement(m_delete, &RecordSet::deleteSql);
    StatementReset reset{stmt};
    bindRow(stmt, 1, m_rows[m_current]);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        failStatement(m_db, QStringLiteral("The record cannot be deleted from \"%1\"").arg(m_table));
    if (sqlite3_changes(m_db) == 0)
        refuseChangedElsewhere(QStringLiteral("it was not deleted."));
    m_pending.reset();
    m_rows.erase(m_rows.begin() + std::ptrdiff_t(m_current));
}
