// The database server's engine: the record sets' statements on a PostgreSQL server through libpq.
//
// The connection setting is a libpq connection string. It never holds the password (libpq's password file
// or service file gives it), and a server that is not on this computer (a Unix socket or the loopback
// address) is reached only over TLS with its certificate verified (sslmode=verify-full). No statement waits
// without end: a server silent for too long counts as lost. A connection that breaks makes the operation in
// progress fail; one that a restarted server closed while nothing was in progress is made again at the next
// operation, on whichever server of a host list takes writes (target_session_attrs=read-write).
#pragma once

#include "engine.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;
class PostgresListener;

class PostgresEngine : public Engine
{
public:
    // Connects as `setting` says, after checking it. Throws DatabaseError naming the server and the reason;
    // the message never holds the setting itself.
    static std::unique_ptr<PostgresEngine> connect(const QString& setting);
    ~PostgresEngine() override;
    PostgresEngine(const PostgresEngine&) = delete;
    PostgresEngine& operator=(const PostgresEngine&) = delete;

    // What prepareTables does with a database that holds none of the tables.
    enum class EmptyDatabase
    {
        MakeTables,
        Refuse // a tool that only works on an existing Vitacard database
    };
    // Makes both tables in a database that holds neither (or refuses it); refuses a database whose tables
    // differ from `tables` (a row id, then text columns of these names). With MakeTables, each table also
    // gets the triggers that tell the other programs of every change and of the rows it changed
    // (watchChanges), a database made by an older version included (its older trigger replaced); a role
    // that may not make them leaves the tables as they are, and the other
    // programs' lists then change only when they fill them again.
    void prepareTables(std::span<const TableShape> tables, EmptyDatabase empty = EmptyDatabase::MakeTables);
    // The server's version and how the connection is carried, for vitacard-cli check.
    QString connectionSummary() const;
    // Stores every row of `tables` (made by prepareTables) in one transaction, in the order given, while
    // all of them are empty: the tables are locked against writers first, so that nobody adds a row
    // between the check and the copy. The rows are streamed to the server (COPY ... FROM STDIN) as each
    // table's `rows` produces them, never held together: `rows` calls `put` once per row, one value per
    // column. Returns the name of a table that holds rows already (nothing is written then), or an empty
    // text once the rows are committed and each table's count was checked against the rows sent. Any
    // failure, or whatever `rows` throws, rolls back (nothing of the copy stays) and throws; a server
    // that stays silent too long is a failure like any other step's. A table marked `madeForTheCopy`
    // (prepareTables made it just before) is dropped again when the copy does not go through, so that
    // nothing of it stays. (postgres_copy.cpp)
    using RowSink = std::function<void(std::span<const StoredValue> row)>;
    struct TableStream
    {
        TableShape table;
        std::function<void(const RowSink& put)> rows;
        bool madeForTheCopy = false;
    };
    QString copyIntoEmptyTables(std::span<const TableStream> tables);
    std::int64_t countRows(const TableShape& table) override;
    // The database and the server, for messages: `database "x" on the server y`.
    const QString& description() const { return m_description; }

    void readRows(const TableShape& table, PackedRows& store, std::vector<PackedRows::Ref>& rows) override;
    void readRowsById(const TableShape& table, std::span<const std::int64_t> rowids, PackedRows& store,
                      std::vector<PackedRows::Ref>& rows) override;
    void visitRows(const TableShape& table, const RowVisitor& visit) override;
    std::int64_t insertRow(const TableShape& table, std::span<const StoredValue> values) override;
    bool updateRow(const TableShape& table, std::int64_t rowid, std::span<const StoredValue> snapshot,
                   std::span<const StoredValue> values) override;
    bool deleteRow(const TableShape& table, std::int64_t rowid,
                   std::span<const StoredValue> snapshot) override;
    bool rowExists(const TableShape& table, std::int64_t rowid) override;
    std::int64_t insertRows(const TableShape& table, const RowSource& next,
                            const std::function<void(std::int64_t)>& progress) override;
    // Listens on a connection of its own (PostgresListener) for the tables' trigger.
    void watchChanges(const QStringList& tables, ChangeHandler changed) override;
    bool hearsChanges() const override;

    class Statement;
    struct ResultDeleter
    {
        void operator()(pg_result* result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultDeleter>;

private:
    explicit PostgresEngine(QString setting);
    // Opens the connection when there is none or it broke.
    void ensureConnected();
    // Stores the rows of `next` in statements of many rows each, inside the caller's transaction.
    std::int64_t insertBatches(const TableShape& table, const RowSource& next, const QString& what,
                               const std::function<void(std::int64_t)>& progress);
    // Runs one statement; throws DatabaseError saying `what` failed (and why) unless it succeeded. A
    // connection found closed before the statement is sent is made again first. `written` names what a
    // statement that writes outside a transaction (or a commit) stores, for the message when its answer
    // never comes.
    Result run(const Statement& statement, const QString& what, const QString& written = {});
    // run, and sendStatement, for a statement without parameters (for the files that do not see Statement).
    Result runText(const QByteArray& sql, const QString& what, const QString& written = {});
    bool sendText(const QByteArray& sql, QString& lost);
    // One table of copyIntoEmptyTables, inside its transaction: the number of rows sent (and taken).
    std::int64_t copyIn(const TableStream& content, const QString& what);
    // Sends the statement and waits for its result, never without end: when the connection breaks or the
    // server stays silent too long, the connection is dropped, `lost` says why, and the result is null.
    pg_result* exec(const Statement& statement, QString& lost);
    // exec's steps: sending the statement (false when libpq refused it or the connection was lost), waiting
    // for more of the answer (false when the connection was lost), and every result of the statement,
    // the last one returned.
    bool sendStatement(const Statement& statement, QString& lost);
    bool awaitInput(QString& lost);
    // Sends what libpq holds of this connection's output, under the silence limit; false (and `lost`
    // said) when the connection had to be given up.
    bool flushOutput(QString& lost);
    pg_result* collectResults(QString& lost);
    // Drops the connection; `lost` says why (libpq's message when `reason` is empty).
    void dropConnection(QString& lost, const QString& reason);
    // Before a step: a connection the server closed meanwhile is dropped, and one is made when there is
    // none (saying so when a dropped one cannot be made again).
    void connectForStep();
    // The messages of run: the connection was lost during the step; the server refused it.
    [[noreturn]] void throwLost(const QString& what, const QString& written, const QString& lost);
    [[noreturn]] void throwRefused(const QString& what, const pg_result* result) const;
    // Runs a COPY ... TO STDOUT, handing each of its messages (one row each) to `handle` as it arrives;
    // throws as run does. What `handle` throws goes on to the caller, the rest of the copy read and dropped.
    using CopyHandler = std::function<void(const char* data, int size)>;
    void copyOut(const Statement& statement, const QString& what, const CopyHandler& handle);
    // Every row of the table in row-id order, streamed (copyOut): its rowid and values, the views valid
    // during the call only.
    void streamRows(const TableShape& table,
                    const std::function<void(std::int64_t rowid, std::span<const StoredValue> values)>& row);
    // Drops a connection whose server has closed it meanwhile (a restart, a fail-over).
    void dropDeadConnection();
    void begin(const QString& what);
    void commit(const QString& what, const QString& written);
    // Ends the transaction in progress, if the connection still stands; never fails.
    void rollback();
    // The trigger function and each table's triggers (those of an older shape replaced), inside the
    // caller's transaction.
    void makeChangeTriggers(std::span<const TableShape> tables, const QString& what);
    // The tables of `tables` that have not yet the triggers of today's shape.
    QStringList tablesWithoutTrigger(std::span<const TableShape> tables, const QString& what);

    QString m_setting;
    QString m_description;
    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false;
    // A connection found closed before a step, not yet told to the user.
    bool m_droppedUnsaid = false;
    // The server process of m_conn, whose notices are this program's own changes. Read by the listener
    // while the profile records may be read on their thread.
    std::atomic<int> m_backendPid{0};
    std::unique_ptr<PostgresListener> m_listener;
};
