// The encrypted file's engine: the record sets' statements on an open SQLCipher connection.
#pragma once

#include "engine.h"

#include <QHash>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

class SqlCipherEngine : public Engine
{
public:
    // `db` stays owned by its connection and must outlive this engine.
    explicit SqlCipherEngine(sqlite3* db) : m_db(db) {}
    SqlCipherEngine(const SqlCipherEngine&) = delete;
    SqlCipherEngine& operator=(const SqlCipherEngine&) = delete;
    ~SqlCipherEngine() override;

    void readRows(const TableShape& table, PackedRows& store, std::vector<PackedRows::Ref>& rows) override;
    std::int64_t insertRow(const TableShape& table, std::span<const StoredValue> values) override;
    bool updateRow(const TableShape& table, std::int64_t rowid, std::span<const StoredValue> snapshot,
                   std::span<const StoredValue> values) override;
    bool deleteRow(const TableShape& table, std::int64_t rowid,
                   std::span<const StoredValue> snapshot) override;
    bool rowExists(const TableShape& table, std::int64_t rowid) override;
    std::int64_t countRows(const TableShape& table) override;
    void visitRows(const TableShape& table, const RowVisitor& visit) override;
    std::int64_t insertRows(const TableShape& table, const RowSource& next,
                            const std::function<void(std::int64_t)>& progress) override;

    // The statements kept for each table.
    enum Kind
    {
        Insert,
        Update,
        Delete,
        Exists,
        KindCount
    };

private:
    struct Statements
    {
        sqlite3_stmt* stmt[KindCount] = {};
    };
    // The table's cached statement of that kind, prepared the first time.
    sqlite3_stmt* statement(const TableShape& table, Kind kind);
    // A statement of one use that reads every row of the table in row-id order (the row id first when
    // asked for); the caller finalizes it.
    sqlite3_stmt* prepareScan(const TableShape& table, bool withRowid, const QString& failure);
    void bindValues(sqlite3_stmt* stmt, const TableShape& table, std::span<const StoredValue> values,
                    int firstSlot);
    [[noreturn]] void fail(const QString& what) const;

    sqlite3* m_db;
    QHash<QString, Statements> m_statements;
};
