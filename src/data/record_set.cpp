#include "record_set.h"

#include "database_error.h"
#include "text_fold.h"

#include <algorithm>
#include <atomic>

namespace {

// Numbers every opening of a record set, so that row keys of different snapshots never meet.
std::uint64_t NextGeneration()
{
    static std::atomic<std::uint64_t> generations{0};
    return ++generations;
}

// The engines' view of values: `bytes` keeps the converted texts alive.
std::vector<StoredValue> StoredValues(const std::vector<Value>& values, std::vector<QByteArray>& bytes)
{
    bytes.clear();
    bytes.reserve(values.size());
    std::vector<StoredValue> stored;
    stored.reserve(values.size());
    for (const Value& value : values) {
        if (value) {
            bytes.push_back(StoredUtf8(*value));
            stored.emplace_back(std::string_view(bytes.back().constData(), std::size_t(bytes.back().size())));
        } else {
            stored.emplace_back(std::nullopt);
        }
    }
    return stored;
}

// Keeps in the snapshot exactly the bytes the engine was given.
PackedRows::Ref StoreSent(PackedRows& store, std::int64_t rowid, const std::vector<StoredValue>& values)
{
    for (const StoredValue& value : values) {
        if (value)
            store.addField(value->data(), value->size());
        else
            store.addNull();
    }
    return store.storeRow(rowid);
}

} // namespace

RecordSet::RecordSet(Engine& engine, const QString& table, const QStringList& columns,
                     const QStringList& foundBy)
    : m_generation(NextGeneration()), m_shape{table, columns}, m_foundBy(foundBy)
{
    try {
        engine.readRows(m_shape, m_store, m_rows);
        m_rows.shrink_to_fit();
        for (const QString& field : foundBy)
            m_foldIndex.column(columnIndex(field), m_store, m_rows);
    } catch (...) {
        m_foldIndex.clear();
        m_rows.clear();
        m_store.clear();
        throw;
    }
    m_engine = &engine;
    m_current = 0;
}

void RecordSet::Requery()
{
    requireOpen();
    storePending();
    // Read as a new opening reads, then taken over whole: a failed read leaves nothing half changed.
    RecordSet fresh(*m_engine, m_table, m_columns, m_foundBy);
    std::swap(m_generation, fresh.m_generation);
    std::swap(m_store, fresh.m_store);
    std::swap(m_rows, fresh.m_rows);
    std::swap(m_foldIndex, fresh.m_foldIndex);
    m_current = 0;
}

void RecordSet::RequeryRows(std::span<const std::int64_t> rowids)
{
    requireOpen();
    storePending();
    std::vector<PackedRows::Ref> read;
    // Read into the store itself: when the read fails the rows stored so far are only unused bytes.
    m_engine->readRowsById(m_shape, rowids, m_store, read);
    // One pass over the snapshot, which is in row-id order: the rows between the changed ones are kept, each
    // changed row is dropped and the row read in its place, if any, put where its row id belongs.
    const auto rowidOf = [this](PackedRows::Ref row) { return m_store.rowid(row); };
    std::vector<PackedRows::Ref> rows;
    std::vector<std::uint32_t> from;
    rows.reserve(m_rows.size() + read.size());
    from.reserve(m_rows.size() + read.size());
    std::size_t kept = 0;
    std::size_t next = 0;
    const auto keepUntil = [&](std::size_t end) {
        for (; kept < end; ++kept) {
            rows.push_back(m_rows[kept]);
            from.push_back(std::uint32_t(kept));
        }
    };
    for (const std::int64_t rowid : rowids) {
        const auto at =
            std::lower_bound(m_rows.begin() + std::ptrdiff_t(kept), m_rows.end(), rowid,
                             [&](PackedRows::Ref row, std::int64_t id) { return rowidOf(row) < id; });
        keepUntil(std::size_t(at - m_rows.begin()));
        if (kept < m_rows.size() && rowidOf(m_rows[kept]) == rowid)
            ++kept;
        while (next < read.size() && rowidOf(read[next]) < rowid)
            ++next;
        if (next < read.size() && rowidOf(read[next]) == rowid) {
            rows.push_back(read[next++]);
            from.push_back(FoldIndex::Remade);
        }
    }
    keepUntil(m_rows.size());
    m_foldIndex.remapped(from, m_store, rows);
    m_rows = std::move(rows);
    m_current = 0;
}

RecordSet::~RecordSet()
{
    Close();
}

void RecordSet::Close()
{
    m_engine = nullptr;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_store.clear();
    m_foldIndex.clear();
    m_pending.reset();
    m_current = 0;
}

void RecordSet::requireOpen() const
{
    if (!m_engine)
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
    // The hashes rule out at once every record whose folded value differs from the sought text's.
    const std::optional<std::uint32_t> hash = FoldIndex::soughtHash(sought);
    const std::uint32_t* hashes =
        hash && m_current < m_rows.size() ? m_foldIndex.column(column, m_store, m_rows).data() : nullptr;
    std::size_t i = m_current;
    for (; i < m_rows.size(); ++i) {
        if (hashes && hashes[i] != *hash && hashes[i] != FoldIndex::CompareInFull)
            continue;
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

std::vector<StoredValue> RecordSet::storedRow(PackedRows::Ref row) const
{
    std::vector<StoredValue> values;
    values.reserve(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i)
        values.push_back(m_store.fieldUtf8(row, i));
    return values;
}

void RecordSet::refuseChangedElsewhere(const QString& consequence)
{
    // Gone from the table already: it leaves the snapshot too, so that lists filled again lose it.
    if (!m_engine->rowExists(m_shape, m_store.rowid(m_rows[m_current]))) {
        m_pending.reset();
        m_rows.erase(m_rows.begin() + std::ptrdiff_t(m_current));
        m_foldIndex.erased(m_current);
        throw RecordChangedElsewhere(
            QStringLiteral("The record was deleted by another program since it was read."));
    }
    throw RecordChangedElsewhere(
        QStringLiteral("The record was changed by another program since it was read; ") + consequence);
}

void RecordSet::storePending()
{
    if (!m_pending)
        return;
    std::vector<QByteArray> bytes;
    const std::vector<StoredValue> values = StoredValues(m_pending->values, bytes);
    if (m_pending->isNew) {
        const std::int64_t rowid = m_engine->insertRow(m_shape, values);
        // A new row takes the highest rowid, so it belongs at the end of the table's order.
        m_rows.push_back(StoreSent(m_store, rowid, values));
        m_foldIndex.appended(m_store, m_rows.back());
        m_current = m_rows.size() - 1;
    } else {
        PackedRows::Ref& row = m_rows[m_current];
        if (!m_engine->updateRow(m_shape, m_store.rowid(row), storedRow(row), values))
            refuseChangedElsewhere(QStringLiteral("the change was not stored."));
        row = StoreSent(m_store, m_store.rowid(row), values);
        m_foldIndex.replaced(m_current, m_store, row);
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
    const PackedRows::Ref row = m_rows[m_current];
    if (!m_engine->deleteRow(m_shape, m_store.rowid(row), storedRow(row)))
        refuseChangedElsewhere(QStringLiteral("it was not deleted."));
    m_pending.reset();
    m_rows.erase(m_rows.begin() + std::ptrdiff_t(m_current));
    m_foldIndex.erased(m_current);
}
