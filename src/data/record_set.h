// A record set over one table: a static snapshot of every row, read once when it is opened. Changes made
// through it go to the database at once and to the snapshot; rows other connections write are not seen.
//
// Memory: the rows as read (PackedRows), and for every field Find searches (those named when opening, and
// any other one from its first Find on) an index of 4 bytes a record (FoldIndex), kept until the record set
// closes.
//
// The current record is shared by everyone holding the record set. A field change (or a new record begun
// with AddNew) stays pending until Update, or until the record set moves off the record, which stores it.
#pragma once

#include "engine.h"
#include "fold_index.h"
#include "packed_rows.h"
#include "value.h"

#include <QStringList>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class RecordSet
{
public:
    // Reads every row of `table` (its columns are `columns`, in schema spelling) in the table's own order.
    // The index of each of the `foundBy` fields, which Find will search, is made with the snapshot, so
    // that the first Find costs what a later one does. `engine` must outlive the record set.
    RecordSet(Engine& engine, const QString& table, const QStringList& columns,
              const QStringList& foundBy = {});
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;
    ~RecordSet();

    bool isOpen() const { return m_engine != nullptr; }
    void Close();
    // Reads every row of the table again, as the opening did: the rows other programs stored since appear,
    // those they deleted go, and the record set stands on its first record. A pending change is stored
    // first. When the read fails the snapshot stays as it was and the error goes on to the caller.
    void Requery();
    // The same for some rows only: those of `rowids` (ascending, each once) that are in the table now replace
    // or join the snapshot's, the others leave it, in one statement. The snapshot is then what Requery would
    // make, as far as the other rows have not changed since they were read; the records kept keep their
    // ScanRecords keys.
    void RequeryRows(std::span<const std::int64_t> rowids);

    void MoveFirst();
    void MoveNext();
    // True past the last record, and at once for an empty record set.
    bool AtEOF() const;
    // The true number of records, counting additions and deletions made through this record set.
    int RecordCount() const;

    // Makes current the first record, from the current one onwards, whose `field` equals `value` without
    // regard to letter case (Unicode case folding). No match leaves the record set at its end. Nothing here
    // builds SQL from the value. The first Find on a field builds the index of its folded values that later
    // ones use.
    void Find(const QString& field, const QString& value);

    // Field names match without regard to letter case ("Name" and "name" are one field).
    Value Field(const QString& name) const;
    void SetField(const QString& name, const Value& value);
    // For reading one field of every record fast: the field's number (found as Field finds it), and the
    // current record's value of it as UTF-8 bytes without making a string (none for Null). The view is
    // valid until the record set or `scratch` (which holds a pending change's value) changes.
    int FieldIndex(const QString& name) const { return columnIndex(name); }
    std::optional<std::string_view> FieldUtf8(int column, std::string& scratch) const;
    // For reading fields of every record fast: from the first record on (a pending change is stored first),
    // calls `visit(key, field)` for each record, where `field(column)` is as FieldUtf8 and `key` a number
    // that stands for the record as the snapshot holds it now (it changes when the record is stored
    // again, and no other record of any record set has it while this one is open). Leaves the record set
    // at its end, or on the record whose visit threw.
    template <class Visit> void ScanRecords(Visit visit)
    {
        MoveFirst();
        // The position is counted here and only written to m_current (so that a visit that throws leaves the
        // record set on its record): the visit's own stores then never make the walk read it back.
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            m_current = i;
            const PackedRows::Ref row = m_rows[i];
            // A stored row keeps its place in the store until the snapshot is closed; a row stored again
            // gets a new place.
            visit((m_generation << 32) | row, [&](int column) { return m_store.fieldUtf8(row, column); });
        }
        m_current = m_rows.size();
    }

    void AddNew();
    void Update();
    void CancelUpdate();
    bool HasPendingChange() const { return m_pending.has_value(); }
    // Removes the current record from the table at once; the record set then stands on the next record.
    // Storing a change and deleting are refused when another connection has changed or deleted the record
    // since the snapshot was read.
    void Delete();

    const QString& table() const { return m_shape.name; }

private:
    struct Pending
    {
        bool isNew = false;
        std::vector<Value> values;
    };

    int columnIndex(const QString& name) const;
    void requireOpen() const;
    void requireCurrent(const char* operation) const;
    // A current record to read, and a field number of the table.
    void requireField(int column) const;
    void storePending();
    void moveTo(std::size_t index);
    Value rowValue(PackedRows::Ref row, int column) const;
    std::vector<Value> unpackRow(PackedRows::Ref row) const;
    // The snapshot's values of a row, as they were read or stored.
    std::vector<StoredValue> storedRow(PackedRows::Ref row) const;
    // Throws RecordChangedElsewhere for the current record, which leaves the snapshot if it is gone.
    [[noreturn]] void refuseChangedElsewhere(const QString& consequence);

    Engine* m_engine = nullptr;
    std::uint64_t m_generation = 0; // of this opening of the snapshot, for the keys of ScanRecords
    TableShape m_shape;
    QStringList m_foundBy;
    const QString& m_table = m_shape.name;
    const QStringList& m_columns = m_shape.columns;
    PackedRows m_store;
    std::vector<PackedRows::Ref> m_rows; // in m_store
    std::size_t m_current = 0;           // == m_rows.size() at the end
    std::optional<Pending> m_pending;
    FoldIndex m_foldIndex; // parallel to m_rows: every change to m_rows changes it the same way
};
