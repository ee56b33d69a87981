#include "engine.h"

QString QuotedIdentifier(const QString& name)
{
    QString quoted = name;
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

void Engine::watchChanges(const QStringList&, ChangeHandler) {}
