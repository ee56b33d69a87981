// Where the program hears that another program changed one of the tables: on the database server, soon
// after the change; on the database file, never (it tells nobody, and its record sets stay as read).
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

class TableChanges : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Beyond this many rows changed and not yet read, reading the whole table again costs about as much.
    static constexpr std::size_t MostRowsKept = 20000;

    // What changed in a table since it was last read: some rows (their row ids, ascending, each once), or
    // possibly any of them.
    struct Rows
    {
        bool all = false;
        std::vector<std::int64_t> rowids;
        bool any() const { return all || !rowids.empty(); }
    };

    // Tells of a change, to the rows `rowids` (ascending) or, without them, to any row: remembered, then
    // signalled.
    void tell(const QString& table, const std::vector<std::int64_t>* rowids = nullptr)
    {
        m_heard.insert(table);
        add(table, rowids);
        emit changedElsewhere(table);
    }
    // What changed in `table` since the last take, now counted as read.
    Rows take(const QString& table) { return m_rows.take(table); }
    // A read that failed: the rows taken for it are still to be read.
    void giveBack(const QString& table, const Rows& rows) { add(table, rows.all ? nullptr : &rows.rowids); }
    // Every table told of since the opening (for a listener that comes later).
    const QSet<QString>& heard() const { return m_heard; }
    void forget()
    {
        m_heard.clear();
        m_rows.clear();
    }

signals:
    // `table` is the table's name (Schema::name). Several changes in a row may come as several signals.
    void changedElsewhere(const QString& table);

private:
    void add(const QString& table, const std::vector<std::int64_t>* rowids)
    {
        Rows& rows = m_rows[table];
        if (!rowids || rows.all || rows.rowids.size() + rowids->size() > MostRowsKept) {
            rows.all = true;
            rows.rowids.clear();
            return;
        }
        const std::size_t middle = rows.rowids.size();
        rows.rowids.insert(rows.rowids.end(), rowids->begin(), rowids->end());
        std::inplace_merge(rows.rowids.begin(), rows.rowids.begin() + std::ptrdiff_t(middle),
                           rows.rowids.end());
        rows.rowids.erase(std::unique(rows.rowids.begin(), rows.rowids.end()), rows.rowids.end());
    }

    QSet<QString> m_heard;
    QHash<QString, Rows> m_rows;
};
