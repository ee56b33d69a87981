/*
 * Supplies the parts of Engine that need nothing of a particular database: both reading methods
 * rest on readRows, which a concrete engine implements, and unpack its rows field by field.
 */
#include "engine.h"

QString QuotedIdentifier(const QString& name)
{
    QString quoted = name;
    // A quote inside the name is doubled so that it cannot end the identifier early: a"b becomes
    // "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void Engine::visitRows(const TableShape& table, const RowVisitor& visit)
{
    PackedRows store;
    std::vector<PackedRows::Ref> rows;
    readRows(table, store, rows);
    std::vector<StoredValue> values(std::size_t(table.columns.size()));
    for (const PackedRows::Ref row : rows) {
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = store.fieldUtf8(row, int(i));
        visit(values);
    }
}

void Engine::readRowsById(const TableShape& table, std::span<const std::int64_t> rowids, PackedRows& store,
                          std::vector<PackedRows::Ref>& rows)
{
    PackedRows all;
    std::vector<PackedRows::Ref> allRows;
    readRows(table, all, allRows);
    // Both lists ascend, so one pass matches them. For ids 3, 5, 9 and rows 3, 4, 9, row 4 moves
    // `next` to 5 and is skipped, then row 9 moves it to 9; 5 is left out as deleted.
    std::size_t next = 0;
    for (const PackedRows::Ref row : allRows) {
        const std::int64_t rowid = all.rowid(row);
        while (next < rowids.size() && rowids[next] < rowid)
            ++next;
        if (next == rowids.size())
            break;
        if (rowids[next] != rowid)
            continue;
        for (int column = 0; column < table.columns.size(); ++column) {
            const std::optional<std::string_view> value = all.fieldUtf8(row, column);
            if (value)
                store.addField(value->data(), value->size());
            else
                store.addNull();
        }
        rows.push_back(store.storeRow(rowid));
    }
}

void Engine::watchChanges(const QStringList&, ChangeHandler) {}
