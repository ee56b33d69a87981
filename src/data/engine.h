// What the record sets need of a database engine: every row of a table with its row id, a new row, and a
// change or deletion of one row that goes through only while the row still holds the values of the
// snapshot. The encrypted file and the database server each stand behind it; the record sets above are the
// same for both.
#pragma once

#include "packed_rows.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// One field as the engine stores it: its UTF-8 bytes, or Null.
using StoredValue = std::optional<std::string_view>;

struct TableShape
{
    QString name;
    QStringList columns; // in schema spelling and order
};

class Engine
{
public:
    virtual ~Engine() = default;

    // Reads every row of the table in row-id order into `store`, appending each row's place to `rows`.
    virtual void readRows(const TableShape& table, PackedRows& store, std::vector<PackedRows::Ref>& rows) = 0;
    // Stores a new row (one value per column) and returns the row id the engine gave it: the highest so
    // far, so the row belongs at the end of the table's order.
    virtual std::int64_t insertRow(const TableShape& table, std::span<const StoredValue> values) = 0;
    // Changes the row `rowid` to `values` only while it still holds `snapshot`; false when no such row is
    // there (another program changed or deleted it).
    virtual bool updateRow(const TableShape& table, std::int64_t rowid, std::span<const StoredValue> snapshot,
                           std::span<const StoredValue> values) = 0;
    // Deletes the row `rowid` only while it still holds `snapshot`; false when no such row is there.
    virtual bool deleteRow(const TableShape& table, std::int64_t rowid,
                           std::span<const StoredValue> snapshot) = 0;
    // Appends to `store` and `rows` those of the rows `rowids` (in ascending order, each once) that are in
    // the table now, in row-id order; the others were deleted. By default through readRows; the server reads
    // only these rows, in one statement.
    virtual void readRowsById(const TableShape& table, std::span<const std::int64_t> rowids,
                              PackedRows& store, std::vector<PackedRows::Ref>& rows);
    // Whether a row `rowid` is there at all, whatever it holds.
    virtual bool rowExists(const TableShape& table, std::int64_t rowid) = 0;
    // The number of rows in the table.
    virtual std::int64_t countRows(const TableShape& table) = 0;

    // Calls `visit` with the values of every row of the table in row-id order (the views are valid during
    // the call only). By default through readRows; an engine that can hand rows on as it reads them, without
    // keeping them all, does so.
    using RowVisitor = std::function<void(std::span<const StoredValue> values)>;
    virtual void visitRows(const TableShape& table, const RowVisitor& visit);

    // Where insertRows takes its rows from: fills `values` (one per column; the views stay valid until
    // the next call) with the next row, or returns false when there is none.
    using RowSource = std::function<bool(std::vector<StoredValue>& values)>;
    // Stores new rows in one transaction: all of them or, when anything fails, none. `progress` hears how
    // many are stored so far. Returns how many were stored.
    virtual std::int64_t insertRows(const TableShape& table, const RowSource& next,
                                    const std::function<void(std::int64_t)>& progress) = 0;

    // From now on, calls `changed` with the name of one of `tables` soon after another program has changed
    // it, from the event loop of the calling thread (which must have one), and with the row ids of the rows
    // it inserted, changed or deleted, in ascending order, when they are known (null when they are not:
    // any row may have changed). Called at most once. By default never: the database file tells nobody of
    // its changes, and its record sets stay as read.
    using RowIds = std::vector<std::int64_t>;
    using ChangeHandler = std::function<void(const QString& table, const RowIds* rowids)>;
    virtual void watchChanges(const QStringList& tables, ChangeHandler changed);
    // Whether changes are heard now (the server has taken the listening).
    virtual bool hearsChanges() const { return false; }
};

// Statement text shared by the engines: every name quoted, every value a parameter.
QString QuotedIdentifier(const QString& name);
