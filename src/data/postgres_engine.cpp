#include "postgres_engine.h"

#include "database_error.h"
#include "postgres_connect.h"
#include "postgres_listener.h"
#include "server_connection_policy.h"

#include <QMap>
#include <QScopeGuard>
#include <QtEndian>
#include <libpq-fe.h>
#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

// The type numbers of PostgreSQL's built-in types (fixed since its first releases; the server's headers
// that name them are not part of libpq).
constexpr Oid Int8Type = 20;
constexpr Oid TextType = 25;
constexpr int BinaryFormat = 1;

constexpr int SilenceSeconds = ServerSilenceSeconds;

// Waits until `descriptor` is ready for `events`, at most `milliseconds`; 0 when the time ran out, -1 on
// an error, otherwise the events that came.
// (libpq before version 17 has no wait of its own.)
int WaitFor(int descriptor, short events, int milliseconds)
{
#ifdef Q_OS_WIN
    WSAPOLLFD entry{SOCKET(descriptor), events, 0};
    const int ready = WSAPoll(&entry, 1, milliseconds);
    if (ready == SOCKET_ERROR)
        return -1;
    return ready == 0 ? 0 : (entry.revents ? entry.revents : events);
#else
    pollfd entry{descriptor, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, milliseconds);
        if (ready >= 0)
            return ready == 0 ? 0 : (entry.revents ? entry.revents : events);
        if (errno != EINTR)
            return -1;
    }
#endif
}

// libpq's messages end in a line break and may run over several lines; one line reads better in a box.
QString OneLine(const char* message)
{
    return QString::fromUtf8(message ? message : "").simplified();
}

void IgnoreNotice(void*, const char*) {}

// Waits for a connection begun with PQconnectStartParams, at most `seconds`. Sets `timedOut` when the time
// ran out (libpq's own message is then unfinished).
bool FinishConnecting(PGconn* conn, int seconds, bool& timedOut)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    timedOut = false;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            return false;
        }
        if (PQsocket(conn) < 0)
            return false;
        const int ready = WaitFor(PQsocket(conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                                  int(left.count()));
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        state = PQconnectPoll(conn);
    }
    return PQstatus(conn) == CONNECTION_OK;
}

} // namespace

// One statement with its parameters, all bound (binary text and 8-byte row ids): nothing is ever spliced
// into the statement's text.
class PostgresEngine::Statement
{
public:
    explicit Statement(QByteArray sql) : m_sql(std::move(sql)) {}
    void setText(QByteArray sql) { m_sql = std::move(sql); }

    void addText(const StoredValue& value)
    {
        if (value && value->find('\0') != std::string_view::npos)
            throw DatabaseError(QStringLiteral("A value holding the character U+0000 cannot be stored on the "
                                               "database server; nothing was stored."));
        m_bytes.emplace_back(value ? QByteArray(value->data(), qsizetype(value->size())) : QByteArray());
        m_null.push_back(!value);
        m_types.push_back(TextType);
    }
    void addTexts(std::span<const StoredValue> values)
    {
        for (const StoredValue& value : values)
            addText(value);
    }
    void addRowId(std::int64_t rowid)
    {
        QByteArray bytes(8, Qt::Uninitialized);
        qToBigEndian(rowid, bytes.data());
        m_bytes.push_back(bytes);
        m_null.push_back(false);
        m_types.push_back(Int8Type);
    }

    // Queues the statement on a non-blocking connection; false when libpq refuses it.
    bool send(PGconn* conn) const
    {
        const std::size_t count = m_bytes.size();
        std::vector<const char*> values;
        std::vector<int> lengths;
        const std::vector<int> formats(count, BinaryFormat);
        for (std::size_t i = 0; i < count; ++i) {
            values.push_back(m_null[i] ? nullptr : m_bytes[i].constData());
            lengths.push_back(int(m_bytes[i].size()));
        }
        return PQsendQueryParams(conn, m_sql.constData(), int(count), m_types.data(), values.data(),
                                 lengths.data(), formats.data(), BinaryFormat) == 1;
    }

private:
    QByteArray m_sql;
    std::vector<QByteArray> m_bytes;
    std::vector<bool> m_null;
    std::vector<Oid> m_types;
};

void PostgresEngine::ResultDeleter::operator()(pg_result* result) const
{
    PQclear(result);
}

namespace {

QString ColumnList(const TableShape& table)
{
    QStringList names;
    for (const QString& column : table.columns)
        names << QuotedIdentifier(column);
    return names.join(u',');
}

// The row the snapshot shows: its row id, while every field still holds the snapshot's value (Null
// included). Parameters from `first` on.
QString RowCriterion(const TableShape& table, int first)
{
    QString criterion = QStringLiteral("rowid=$%1").arg(first);
    for (int i = 0; i < table.columns.size(); ++i)
        criterion += QStringLiteral(" AND %1 IS NOT DISTINCT FROM $%2")
                         .arg(QuotedIdentifier(table.columns[i]))
                         .arg(first + 1 + i);
    return criterion;
}

// The parameters $first, $first+1... that stand for the tables' names in a list "IN (...)".
QString TableNamePlaces(std::span<const TableShape> tables, int first)
{
    QStringList places;
    for (std::size_t i = 0; i < tables.size(); ++i)
        places << QStringLiteral("$%1").arg(first + int(i));
    return places.join(u',');
}

void AddTableNames(PostgresEngine::Statement& statement, std::span<const TableShape> tables)
{
    for (const TableShape& table : tables) {
        const QByteArray name = table.name.toUtf8();
        statement.addText(std::string_view(name.constData(), std::size_t(name.size())));
    }
}

std::int64_t RowIdAt(const PGresult* result, int row, int column)
{
    if (PQgetlength(result, row, column) != 8)
        throw DatabaseError(QStringLiteral("The database server gave a row id of an unexpected form."));
    return qFromBigEndian<std::int64_t>(PQgetvalue(result, row, column));
}

} // namespace

std::unique_ptr<PostgresEngine> PostgresEngine::connect(const QString& setting)
{
    std::unique_ptr<PostgresEngine> engine(new PostgresEngine(setting));
    engine->ensureConnected();
    return engine;
}

PostgresEngine::PostgresEngine(QString setting) : m_setting(std::move(setting)) {}

PostgresEngine::~PostgresEngine()
{
    PQfinish(m_conn);
}

void PostgresEngine::ensureConnected()
{
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return;
    PQfinish(m_conn);
    m_conn = nullptr;
    m_backendPid = 0;

    StartedConnection started = StartServerConnection(m_setting);
    m_description = started.description;
    PGconn* conn = started.conn;
    try {
        bool timedOut = false;
        if (!FinishConnecting(conn, started.seconds, timedOut)) {
            QString reason = OneLine(PQerrorMessage(conn));
            if (reason.isEmpty() || timedOut)
                reason = QStringLiteral("no answer within %1 seconds.").arg(started.seconds);
            throw DatabaseError(QStringLiteral("Vitacard cannot reach %1: %2").arg(m_description, reason));
        }
        PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
        // Every statement is sent and awaited with a limit (see exec): nothing may block in libpq.
        if (PQsetnonblocking(conn, 1) != 0)
            throw DatabaseError(QStringLiteral("Vitacard cannot reach %1: %2")
                                    .arg(m_description, OneLine(PQerrorMessage(conn))));
        const char* encoding = PQparameterStatus(conn, "server_encoding");
        if (!encoding || std::strcmp(encoding, "UTF8") != 0)
            throw DatabaseError(
                QStringLiteral("%1 stores text as %2; Vitacard needs a database in UTF8 (createdb "
                               "-E UTF8) so that every name can be kept.")
                    .arg(m_description, QString::fromUtf8(encoding ? encoding : "unknown")));
    } catch (...) {
        PQfinish(conn);
        throw;
    }
    m_conn = conn;
    m_backendPid = PQbackendPID(conn);
}

namespace {

QString SilenceMessage()
{
    return QStringLiteral("no answer from the server for %1 seconds").arg(SilenceSeconds);
}

} // namespace

void PostgresEngine::dropConnection(QString& lost, const QString& reason)
{
    lost = reason.isEmpty() ? OneLine(PQerrorMessage(m_conn)) : reason;
    PQfinish(m_conn);
    m_conn = nullptr;
}

bool PostgresEngine::sendStatement(const Statement& statement, QString& lost)
{
    if (!statement.send(m_conn)) {
        if (PQstatus(m_conn) != CONNECTION_OK)
            dropConnection(lost, {});
        return false;
    }
    return flushOutput(lost);
}

bool PostgresEngine::flushOutput(QString& lost)
{
    // Sending and waiting under one rule: the connection is lost once the server is silent for too long.
    for (;;) {
        const int flushed = PQflush(m_conn);
        if (flushed == 0)
            return true;
        if (flushed < 0) {
            dropConnection(lost, {});
            return false;
        }
        const int ready = WaitFor(PQsocket(m_conn), POLLIN | POLLOUT, SilenceSeconds * 1000);
        if (ready <= 0 || ((ready & POLLIN) && !PQconsumeInput(m_conn))) {
            dropConnection(lost, ready == 0 ? SilenceMessage() : QString());
            return false;
        }
    }
}

bool PostgresEngine::awaitInput(QString& lost)
{
    const int ready = WaitFor(PQsocket(m_conn), POLLIN, SilenceSeconds * 1000);
    if (ready > 0 && PQconsumeInput(m_conn))
        return true;
    dropConnection(lost, ready == 0 ? SilenceMessage() : QString());
    return false;
}

PGresult* PostgresEngine::collectResults(QString& lost)
{
    PGresult* last = nullptr;
    for (;;) {
        while (PQisBusy(m_conn)) {
            if (!awaitInput(lost)) {
                PQclear(last);
                return nullptr;
            }
        }
        PGresult* next = PQgetResult(m_conn);
        if (!next)
            break;
        PQclear(last);
        last = next;
    }
    if (PQstatus(m_conn) != CONNECTION_OK) {
        PQclear(last);
        dropConnection(lost, {});
        return nullptr;
    }
    return last;
}

PGresult* PostgresEngine::exec(const Statement& statement, QString& lost)
{
    if (!sendStatement(statement, lost))
        return nullptr;
    return collectResults(lost);
}

void PostgresEngine::dropDeadConnection()
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return;
    // A server that restarted or failed over has closed this connection already: the socket reads its
    // end. Noticed before anything is sent, the step simply connects again, and nothing is in doubt.
    // A server that ends a connection may say why first (read as a notice), and only then close it: read
    // on while there is something to read.
    bool alive = true;
    for (int reads = 0; alive && reads < 16; ++reads) {
        const int ready = WaitFor(PQsocket(m_conn), POLLIN, 0);
        if (ready == 0)
            break;
        alive = ready > 0 && PQconsumeInput(m_conn) && PQstatus(m_conn) == CONNECTION_OK;
    }
    if (alive)
        return;
    const bool inTransaction = m_inTransaction;
    const QString reason = OneLine(PQerrorMessage(m_conn));
    PQfinish(m_conn);
    m_conn = nullptr;
    m_inTransaction = false;
    m_droppedUnsaid = true;
    // Inside a transaction the server has rolled it back: connecting again would go on without it.
    if (inTransaction)
        throw DatabaseError(QStringLiteral("The connection to %1 was lost (%2); nothing of the work in "
                                           "progress was stored. The next step connects again.")
                                .arg(m_description, reason));
}

void PostgresEngine::connectForStep()
{
    dropDeadConnection();
    if (!m_conn) {
        try {
            ensureConnected();
        } catch (const DatabaseError& error) {
            if (!std::exchange(m_droppedUnsaid, false))
                throw;
            throw DatabaseError(QStringLiteral("The connection to %1 was lost and cannot be made again; "
                                               "nothing of this step was stored. %2")
                                    .arg(m_description, error.message()));
        }
    }
    m_droppedUnsaid = false;
}

void PostgresEngine::throwLost(const QString& what, const QString& written, const QString& lost)
{
    const bool inTransaction = m_inTransaction;
    m_inTransaction = false;
    // Said once, and only what is known: a write whose answer never came may or may not be stored;
    // anything else (a read, or a step of a transaction the server has rolled back) stored nothing.
    if (!written.isEmpty() && !inTransaction)
        throw DatabaseError(QStringLiteral("The connection to %1 was lost (%2) before the server answered, "
                                           "so %3 may or may not have been stored: look for it before "
                                           "storing it again. The next step connects again.")
                                .arg(m_description, lost, written));
    throw DatabaseError(QStringLiteral("%1: the connection to %2 was lost (%3); nothing of it was stored. "
                                       "The next step connects again.")
                            .arg(what, m_description, lost));
}

void PostgresEngine::throwRefused(const QString& what, const pg_result* result) const
{
    // Only the server's primary message: its detail may quote the row's values.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    throw DatabaseError(QStringLiteral("%1: %2").arg(what, primary ? QString::fromUtf8(primary)
                                                                   : OneLine(PQerrorMessage(m_conn))));
}

PostgresEngine::Result PostgresEngine::run(const Statement& statement, const QString& what,
                                           const QString& written)
{
    connectForStep();
    QString lost;
    Result result(exec(statement, lost));
    if (!m_conn)
        throwLost(what, written, lost);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throwRefused(what, result.get());
    return result;
}

PostgresEngine::Result PostgresEngine::runText(const QByteArray& sql, const QString& what,
                                               const QString& written)
{
    return run(Statement(sql), what, written);
}

bool PostgresEngine::sendText(const QByteArray& sql, QString& lost)
{
    return sendStatement(Statement(sql), lost);
}

void PostgresEngine::begin(const QString& what)
{
    run(Statement("BEGIN"), what);
    m_inTransaction = true;
}

void PostgresEngine::commit(const QString& what, const QString& written)
{
    // The commit's answer decides: lost on the way, the transaction may or may not have been committed.
    m_inTransaction = false;
    run(Statement("COMMIT"), what, written);
}

void PostgresEngine::rollback()
{
    m_inTransaction = false;
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return;
    QString lost;
    PQclear(exec(Statement("ROLLBACK"), lost));
}

void PostgresEngine::prepareTables(std::span<const TableShape> tables, EmptyDatabase empty)
{
    const auto describeFound = [&](const Result& found) {
        QMap<QString, QStringList> columns;
        for (int row = 0; row < PQntuples(found.get()); ++row)
            columns[QString::fromUtf8(PQgetvalue(found.get(), row, 0))] << QStringLiteral("%1 %2%3").arg(
                QString::fromUtf8(PQgetvalue(found.get(), row, 1)),
                QString::fromUtf8(PQgetvalue(found.get(), row, 2)),
                *PQgetvalue(found.get(), row, 3) == 'Y' ? QStringLiteral(" identity") : QString());
        return columns;
    };
    const auto readColumns = [&] {
        // The catalogue itself: information_schema's views answer the same several times slower.
        Statement statement(QStringLiteral("SELECT c.relname::text, a.attname::text, "
                                           "format_type(a.atttypid, a.atttypmod), "
                                           "CASE WHEN a.attidentity <> '' THEN 'YES' ELSE 'NO' END "
                                           "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a "
                                           "ON a.attrelid = c.oid WHERE c.relnamespace = "
                                           "current_schema()::regnamespace AND c.relkind IN ('r', 'p') AND "
                                           "c.relname IN (%1) AND a.attnum > 0 AND NOT a.attisdropped "
                                           "ORDER BY c.relname, a.attnum")
                                .arg(TableNamePlaces(tables, 1))
                                .toUtf8());
        AddTableNames(statement, tables);
        return describeFound(
            run(statement, QStringLiteral("The tables of %1 cannot be read").arg(m_description)));
    };
    const auto expected = [](const TableShape& table) {
        QStringList columns{QStringLiteral("rowid bigint identity")};
        for (const QString& column : table.columns)
            columns << column + QStringLiteral(" text");
        return columns;
    };

    QMap<QString, QStringList> found = readColumns();
    if (found.isEmpty() && empty == EmptyDatabase::Refuse)
        throw DatabaseError(
            QStringLiteral("%1 holds no Vitacard tables yet: start Vitacard on it once (it makes "
                           "them), or copy a program folder's cards there with vitacard-cli "
                           "copy --to-server.")
                .arg(m_description));
    if (found.isEmpty()) {
        // A new database: both tables at once, and only by one program when several start together.
        const QString what = QStringLiteral("The tables cannot be made in %1").arg(m_description);
        begin(what);
        try {
            Statement lock("SELECT pg_advisory_xact_lock($1)");
            lock.addRowId(0x76697461636172); // "vitacar"
            run(lock, what);
            found = readColumns();
            if (found.isEmpty()) {
                for (const TableShape& table : tables) {
                    QStringList columns{
                        QStringLiteral("rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY")};
                    for (const QString& column : table.columns)
                        columns << QuotedIdentifier(column) + QStringLiteral(" text");
                    run(Statement(QStringLiteral("CREATE TABLE %1 (%2)")
                                      .arg(QuotedIdentifier(table.name), columns.join(QStringLiteral(", ")))
                                      .toUtf8()),
                        what);
                }
                makeChangeTriggers(tables, what);
            }
            commit(what, QStringLiteral("the new tables"));
        } catch (...) {
            rollback();
            throw;
        }
        found = readColumns();
    }
    for (const TableShape& table : tables) {
        const QStringList have = found.value(table.name);
        const QStringList want = expected(table);
        if (have != want)
            throw DatabaseError(
                QStringLiteral(
                    "%1 is not a Vitacard database: its table \"%2\" %3. Vitacard needs the table with "
                    "the columns %4 (or an empty database, where it makes its tables).")
                    .arg(m_description, table.name,
                         have.isEmpty()
                             ? QStringLiteral("is missing")
                             : QStringLiteral("has the columns ") + have.join(QStringLiteral(", ")),
                         want.join(QStringLiteral(", "))));
    }
    if (empty != EmptyDatabase::MakeTables)
        return;
    // A database made by an older version, without the triggers: they are added once, by one program.
    const QString what = QStringLiteral("The change notices cannot be added to %1").arg(m_description);
    if (tablesWithoutTrigger(tables, what).isEmpty())
        return;
    begin(what);
    try {
        Statement lock("SELECT pg_advisory_xact_lock($1)");
        lock.addRowId(0x76697461636172); // "vitacar", as for making the tables
        run(lock, what);
        const QStringList missing = tablesWithoutTrigger(tables, what);
        std::vector<TableShape> shapes;
        for (const TableShape& table : tables)
            if (missing.contains(table.name))
                shapes.push_back(table);
        if (!shapes.empty())
            makeChangeTriggers(shapes, what);
        commit(what, QStringLiteral("the change notices"));
    } catch (const DatabaseError&) {
        // A role that may use the tables but not change them (an office whose administrator made them):
        // the program works as before, its lists following the table only when they are filled again.
        rollback();
    }
}

namespace {

// The triggers that tell of the rows a statement inserted, changed or deleted (one for each: a trigger with
// transition tables fires on one kind of statement only); the one named as the channel tells of a TRUNCATE,
// which has no rows to tell of. An older version had only the latter, for every statement, telling the
// table's name alone.
constexpr const char* RowsTriggers[] = {"vitacard_inserted", "vitacard_updated", "vitacard_deleted"};
constexpr const char* RowsEvents[] = {"INSERT", "UPDATE", "DELETE"};
constexpr const char* RowsTables[] = {"NEW TABLE AS vitacard_new",
                                      "OLD TABLE AS vitacard_old NEW TABLE AS vitacard_new",
                                      "OLD TABLE AS vitacard_old"};
// The trigger types (pg_trigger.tgtype) of INSERT, DELETE and UPDATE: the bits 2, 3 and 4.
constexpr int RowEventTypes = 4 | 8 | 16;
// The most row ids the notices of one transaction hold, and the length of its message below the server's
// limit of 8000 bytes.
constexpr int MostToldRows = 1000;
constexpr int LongestMessage = 7900;

} // namespace

QStringList PostgresEngine::tablesWithoutTrigger(std::span<const TableShape> tables, const QString& what)
{
    // Both triggers of today's shape: a table with the older trigger alone, or with neither, is made anew.
    Statement statement(
        QStringLiteral("SELECT c.relname::text FROM pg_catalog.pg_class c WHERE "
                       "c.relnamespace = current_schema()::regnamespace AND c.relname IN "
                       "(%1) AND NOT (EXISTS (SELECT 1 FROM pg_catalog.pg_trigger t WHERE "
                       "t.tgrelid = c.oid AND t.tgname = $1 AND t.tgtype & %2 = 0) AND (SELECT "
                       "count(*) FROM pg_catalog.pg_trigger t WHERE t.tgrelid = c.oid AND "
                       "t.tgname IN ($2, $3, $4)) = 3)")
            .arg(TableNamePlaces(tables, 5))
            .arg(RowEventTypes)
            .toUtf8());
    statement.addText(std::string_view(PostgresListener::Channel));
    for (const char* trigger : RowsTriggers)
        statement.addText(std::string_view(trigger));
    AddTableNames(statement, tables);
    const Result result = run(statement, what);
    QStringList missing;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        missing << QString::fromUtf8(PQgetvalue(result.get(), row, 0));
    return missing;
}

void PostgresEngine::makeChangeTriggers(std::span<const TableShape> tables, const QString& what)
{
    // Once a statement, not once a row. It names the rows (read from the statement's transition tables), so
    // that the other programs read only those; when they do not fit into one notice, or for a TRUNCATE, it
    // names the table alone, and the others read all of it. A statement that changed no row tells nothing.
    // The rows told are counted through the transaction (in a setting of its own, per table): once more
    // than one notice holds were told, every later statement of it names the table alone, a notice the
    // server sends only once, so that an import of many statements sends a few notices, not one for each.
    const QString name = QString::fromLatin1(PostgresListener::Channel);
    run(Statement(
            QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                           "DECLARE told text; counted bigint; before bigint; setting text;\n"
                           "BEGIN\n"
                           "  IF TG_OP = 'TRUNCATE' THEN\n"
                           "    PERFORM pg_notify('%2', TG_TABLE_NAME);\n"
                           "    RETURN NULL;\n"
                           "  END IF;\n"
                           "  setting := 'vitacard.told_' || md5(TG_TABLE_NAME);\n"
                           "  before := coalesce(nullif(current_setting(setting, true), ''), '0')::bigint;\n"
                           "  IF before >= 0 THEN\n"
                           "    IF TG_OP = 'INSERT' THEN\n"
                           "      SELECT string_agg(rowid::text, ','), count(*) INTO told, counted\n"
                           "        FROM (SELECT rowid FROM vitacard_new LIMIT %3) r;\n"
                           "    ELSIF TG_OP = 'DELETE' THEN\n"
                           "      SELECT string_agg(rowid::text, ','), count(*) INTO told, counted\n"
                           "        FROM (SELECT rowid FROM vitacard_old LIMIT %3) r;\n"
                           "    ELSE\n"
                           "      SELECT string_agg(rowid::text, ','), count(*) INTO told, counted\n"
                           "        FROM (SELECT rowid FROM vitacard_new UNION SELECT rowid FROM "
                           "vitacard_old LIMIT %3) r;\n"
                           "    END IF;\n"
                           "    IF counted = 0 THEN\n"
                           "      RETURN NULL;\n"
                           "    ELSIF before + counted < %3 AND octet_length(TG_TABLE_NAME) + 1 + "
                           "octet_length(told) <= %4 THEN\n"
                           "      PERFORM set_config(setting, (before + counted)::text, true);\n"
                           "      PERFORM pg_notify('%2', TG_TABLE_NAME || ' ' || told);\n"
                           "      RETURN NULL;\n"
                           "    END IF;\n"
                           "  END IF;\n"
                           "  PERFORM set_config(setting, '-1', true);\n"
                           "  PERFORM pg_notify('%2', TG_TABLE_NAME);\n"
                           "  RETURN NULL;\n"
                           "END$$")
                .arg(QuotedIdentifier(name), name)
                .arg(MostToldRows + 1)
                .arg(LongestMessage)
                .toUtf8()),
        what);
    for (const TableShape& table : tables) {
        const QString quotedTable = QuotedIdentifier(table.name);
        // One of the older shape (or one left half made) is replaced.
        run(Statement(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                          .arg(QuotedIdentifier(name), quotedTable)
                          .toUtf8()),
            what);
        run(Statement(QStringLiteral(
                          "CREATE TRIGGER %1 AFTER TRUNCATE ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %1()")
                          .arg(QuotedIdentifier(name), quotedTable)
                          .toUtf8()),
            what);
        for (std::size_t i = 0; i < std::size(RowsTriggers); ++i) {
            const QString rows = QuotedIdentifier(QString::fromLatin1(RowsTriggers[i]));
            run(Statement(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(rows, quotedTable).toUtf8()),
                what);
            run(Statement(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT "
                                         "EXECUTE FUNCTION %5()")
                              .arg(rows, QString::fromLatin1(RowsEvents[i]), quotedTable,
                                   QString::fromLatin1(RowsTables[i]), QuotedIdentifier(name))
                              .toUtf8()),
                what);
        }
    }
}

void PostgresEngine::watchChanges(const QStringList& tables, ChangeHandler changed)
{
    if (m_listener)
        return;
    m_listener = std::make_unique<PostgresListener>(
        m_setting, tables, [this] { return m_backendPid.load(); }, std::move(changed));
}

bool PostgresEngine::hearsChanges() const
{
    return m_listener && m_listener->isListening();
}

namespace {

// COPY's binary format begins with its signature, flags and the length of an extension that follows.
constexpr char CopySignature[] = "PGCOPY\n\377\r\n";
constexpr int CopyHeaderSize = 11 + 4 + 4;

// One row of COPY's binary format (rowid first, then `values.size()` fields): the number of fields (-1
// after the last row), then each field's length (-1 for Null) and bytes, all numbers big-endian. The
// values view `data`. False for the end mark. Anything else throws, saying `what` failed.
bool ReadCopiedRow(const char* data, int size, std::int64_t& rowid, std::vector<StoredValue>& values,
                   const QString& what)
{
    const char* const end = data + size;
    const auto malformed = [&] {
        return DatabaseError(QStringLiteral("%1: the server sent a row of an unexpected form.").arg(what));
    };
    const auto number = [&](auto sample) {
        if (end - data < qsizetype(sizeof(sample)))
            throw malformed();
        const auto value = qFromBigEndian<decltype(sample)>(data);
        data += sizeof(sample);
        return value;
    };
    const std::int16_t fields = number(std::int16_t{});
    if (fields == -1 && data == end)
        return false;
    if (fields != qsizetype(values.size()) + 1 || number(std::int32_t{}) != 8)
        throw malformed();
    rowid = number(std::int64_t{});
    for (StoredValue& value : values) {
        const std::int32_t length = number(std::int32_t{});
        if (length == -1) {
            value.reset();
            continue;
        }
        if (length < 0 || end - data < length)
            throw malformed();
        value = std::string_view(data, std::size_t(length));
        data += length;
    }
    if (data != end)
        throw malformed();
    return true;
}

} // namespace

void PostgresEngine::copyOut(const Statement& statement, const QString& what, const CopyHandler& handle)
{
    connectForStep();
    QString lost;
    if (!sendStatement(statement, lost)) {
        if (!m_conn)
            throwLost(what, {}, lost);
        throwRefused(what, nullptr);
    }
    while (PQisBusy(m_conn))
        if (!awaitInput(lost))
            throwLost(what, {}, lost);
    const Result started(PQgetResult(m_conn));
    if (!started || PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        // The rest of the answer, so that the connection is ready for the next statement.
        PQclear(collectResults(lost));
        if (!m_conn)
            throwLost(what, {}, lost);
        throwRefused(what, started.get());
    }
    // Each call hands on one whole row, and nothing waits without end; a handler that fails leaves the
    // rest of the copy to be read and dropped, so that the connection stays usable.
    const auto nextRow = [&](char*& data) {
        for (;;) {
            const int size = PQgetCopyData(m_conn, &data, 1);
            if (size != 0)
                return size;
            if (!awaitInput(lost))
                throwLost(what, {}, lost);
        }
    };
    char* data = nullptr;
    int size;
    try {
        while ((size = nextRow(data)) > 0) {
            const auto release = qScopeGuard([&data] { PQfreemem(data); });
            handle(data, size);
        }
    } catch (...) {
        if (m_conn) {
            QString ignored;
            try {
                while (nextRow(data) > 0)
                    PQfreemem(data);
            } catch (const DatabaseError&) {
                // Lost while dropping the rest: the next step connects again, and the handler's failure
                // is the one to tell.
            }
            if (m_conn)
                PQclear(collectResults(ignored));
        }
        throw;
    }
    const Result ended(collectResults(lost));
    if (!m_conn)
        throwLost(what, {}, lost);
    if (size != -1 || !ended || PQresultStatus(ended.get()) != PGRES_COMMAND_OK)
        throwRefused(what, ended.get());
}

void PostgresEngine::streamRows(const TableShape& table,
                                const std::function<void(std::int64_t, std::span<const StoredValue>)>& row)
{
    // COPY hands the rows on one by one as they arrive, in the binary format (no conversion to and from
    // text on either side): the table never lies in memory twice, as one result of every row would.
    const Statement copy(
        QStringLiteral("COPY (SELECT rowid, %1 FROM %2 ORDER BY rowid) TO STDOUT (FORMAT binary)")
            .arg(ColumnList(table), QuotedIdentifier(table.name))
            .toUtf8());
    const QString what = QStringLiteral("The table \"%1\" cannot be read").arg(table.name);
    std::vector<StoredValue> values(std::size_t(table.columns.size()));
    bool header = true;
    bool ended = false;
    copyOut(copy, what, [&](const char* data, int size) {
        if (std::exchange(header, false)) {
            if (size < CopyHeaderSize || std::memcmp(data, CopySignature, 11) != 0)
                throw DatabaseError(
                    QStringLiteral("%1: the server sent no rows in the expected form.").arg(what));
            const std::uint32_t extension = qFromBigEndian<std::uint32_t>(data + 15);
            if (extension > std::uint32_t(size - CopyHeaderSize))
                throw DatabaseError(
                    QStringLiteral("%1: the server sent no rows in the expected form.").arg(what));
            // The first row comes in the same message as the header.
            data += CopyHeaderSize + int(extension);
            size -= CopyHeaderSize + int(extension);
            if (size == 0)
                return;
        }
        std::int64_t rowid = 0;
        if (ended || !ReadCopiedRow(data, size, rowid, values, what)) {
            ended = true;
            return;
        }
        row(rowid, values);
    });
}

void PostgresEngine::readRows(const TableShape& table, PackedRows& store, std::vector<PackedRows::Ref>& rows)
{
    streamRows(table, [&](std::int64_t rowid, std::span<const StoredValue> values) {
        for (const StoredValue& value : values) {
            if (value)
                store.addField(value->data(), value->size());
            else
                store.addNull();
        }
        rows.push_back(store.storeRow(rowid));
    });
}

void PostgresEngine::readRowsById(const TableShape& table, std::span<const std::int64_t> rowids,
                                  PackedRows& store, std::vector<PackedRows::Ref>& rows)
{
    if (rowids.empty())
        return;
    // One statement for all of them: the row ids go as one array parameter, in its text form.
    QByteArray array = "{";
    for (const std::int64_t rowid : rowids) {
        if (array.size() > 1)
            array += ',';
        array += QByteArray::number(qlonglong(rowid));
    }
    array += '}';
    Statement statement(
        QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid = ANY($1::bigint[]) ORDER BY rowid")
            .arg(ColumnList(table), QuotedIdentifier(table.name))
            .toUtf8());
    statement.addText(std::string_view(array.constData(), std::size_t(array.size())));
    const Result result = run(statement, QStringLiteral("The table \"%1\" cannot be read").arg(table.name));
    const int columns = int(table.columns.size());
    if (PQnfields(result.get()) != columns + 1)
        throw DatabaseError(
            QStringLiteral("The table \"%1\" cannot be read: the server sent rows of an unexpected form.")
                .arg(table.name));
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        const std::int64_t rowid = RowIdAt(result.get(), row, 0);
        for (int column = 1; column <= columns; ++column) {
            if (PQgetisnull(result.get(), row, column))
                store.addNull();
            else
                store.addField(PQgetvalue(result.get(), row, column),
                               std::size_t(PQgetlength(result.get(), row, column)));
        }
        rows.push_back(store.storeRow(rowid));
    }
}

void PostgresEngine::visitRows(const TableShape& table, const RowVisitor& visit)
{
    streamRows(table, [&](std::int64_t, std::span<const StoredValue> values) { visit(values); });
}

std::int64_t PostgresEngine::insertRow(const TableShape& table, std::span<const StoredValue> values)
{
    QStringList parameters;
    for (int i = 1; i <= table.columns.size(); ++i)
        parameters << QStringLiteral("$%1").arg(i);
    Statement statement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING rowid")
                            .arg(QuotedIdentifier(table.name), ColumnList(table), parameters.join(u','))
                            .toUtf8());
    statement.addTexts(values);
    const Result result =
        run(statement, QStringLiteral("The new record cannot be stored in \"%1\"").arg(table.name),
            QStringLiteral("the new record in \"%1\"").arg(table.name));
    if (PQntuples(result.get()) != 1)
        throw DatabaseError(QStringLiteral("The new record in \"%1\" got no row id.").arg(table.name));
    return RowIdAt(result.get(), 0, 0);
}

bool PostgresEngine::updateRow(const TableShape& table, std::int64_t rowid,
                               std::span<const StoredValue> snapshot, std::span<const StoredValue> values)
{
    QStringList assignments;
    for (int i = 0; i < table.columns.size(); ++i)
        assignments << QStringLiteral("%1=$%2").arg(QuotedIdentifier(table.columns[i])).arg(i + 1);
    Statement statement(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(QuotedIdentifier(table.name), assignments.join(u','),
                                 RowCriterion(table, int(table.columns.size()) + 1))
                            .toUtf8());
    statement.addTexts(values);
    statement.addRowId(rowid);
    statement.addTexts(snapshot);
    const Result result =
        run(statement, QStringLiteral("The change cannot be stored in \"%1\"").arg(table.name),
            QStringLiteral("the change to the record in \"%1\"").arg(table.name));
    return std::strcmp(PQcmdTuples(result.get()), "0") != 0;
}

bool PostgresEngine::deleteRow(const TableShape& table, std::int64_t rowid,
                               std::span<const StoredValue> snapshot)
{
    Statement statement(QStringLiteral("DELETE FROM %1 WHERE %2")
                            .arg(QuotedIdentifier(table.name), RowCriterion(table, 1))
                            .toUtf8());
    statement.addRowId(rowid);
    statement.addTexts(snapshot);
    const Result result =
        run(statement, QStringLiteral("The record cannot be deleted from \"%1\"").arg(table.name),
            QStringLiteral("the deletion from \"%1\"").arg(table.name));
    return std::strcmp(PQcmdTuples(result.get()), "0") != 0;
}

bool PostgresEngine::rowExists(const TableShape& table, std::int64_t rowid)
{
    Statement statement(
        QStringLiteral("SELECT 1 FROM %1 WHERE rowid=$1").arg(QuotedIdentifier(table.name)).toUtf8());
    statement.addRowId(rowid);
    const Result result =
        run(statement, QStringLiteral("The record cannot be looked up in \"%1\"").arg(table.name));
    return PQntuples(result.get()) > 0;
}

std::int64_t PostgresEngine::countRows(const TableShape& table)
{
    const Result result =
        run(Statement(QStringLiteral("SELECT count(*) FROM %1").arg(QuotedIdentifier(table.name)).toUtf8()),
            QStringLiteral("The records of \"%1\" cannot be counted").arg(table.name));
    if (PQntuples(result.get()) != 1)
        throw DatabaseError(QStringLiteral("The database server gave no count of \"%1\".").arg(table.name));
    return RowIdAt(result.get(), 0, 0);
}

std::int64_t PostgresEngine::insertBatches(const TableShape& table, const RowSource& next,
                                           const QString& what,
                                           const std::function<void(std::int64_t)>& progress)
{
    const int columns = int(table.columns.size());
    // Several rows a statement, within the protocol's limit of 65535 parameters: one round trip for many
    // rows, which is what makes a large import over an office link bearable.
    const int perStatement = std::max(1, std::min(1000, 65535 / std::max(1, columns)));
    std::int64_t stored = 0;
    std::vector<StoredValue> values;
    bool more = true;
    while (more) {
        Statement statement(QByteArray{});
        int rows = 0;
        while (rows < perStatement && (more = next(values))) {
            if (int(values.size()) != columns)
                throw DatabaseError(QStringLiteral("%1: a record has %2 fields, not %3.")
                                        .arg(what)
                                        .arg(values.size())
                                        .arg(columns));
            statement.addTexts(values);
            ++rows;
        }
        if (rows == 0)
            break;
        QStringList tuples;
        int parameter = 1;
        for (int row = 0; row < rows; ++row) {
            QStringList places;
            for (int i = 0; i < columns; ++i)
                places << QStringLiteral("$%1").arg(parameter++);
            tuples << u'(' + places.join(u',') + u')';
        }
        statement.setText(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                              .arg(QuotedIdentifier(table.name), ColumnList(table), tuples.join(u','))
                              .toUtf8());
        run(statement, what);
        stored += rows;
        if (progress)
            progress(stored);
    }
    return stored;
}

std::int64_t PostgresEngine::insertRows(const TableShape& table, const RowSource& next,
                                        const std::function<void(std::int64_t)>& progress)
{
    const QString what = QStringLiteral("The new records cannot be stored in \"%1\"").arg(table.name);
    begin(what);
    std::int64_t stored = 0;
    try {
        stored = insertBatches(table, next, what, progress);
        commit(what, QStringLiteral("the %1 new records").arg(stored));
    } catch (...) {
        rollback();
        throw;
    }
    return stored;
}

QString PostgresEngine::connectionSummary() const
{
    if (!m_conn)
        return QStringLiteral("not connected");
    const char* version = PQparameterStatus(m_conn, "server_version");
    const QString server = QStringLiteral("PostgreSQL %1").arg(QString::fromUtf8(version ? version : "?"));
    if (PQsslInUse(m_conn)) {
        const char* protocol = PQsslAttribute(m_conn, "protocol");
        return QStringLiteral("%1, over TLS (%2)").arg(server, QString::fromUtf8(protocol ? protocol : "?"));
    }
    return QStringLiteral("%1, without TLS (on this computer)").arg(server);
}
