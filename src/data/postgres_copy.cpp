// The copy of whole tables into an empty database on the server, streamed with COPY ... FROM STDIN in
// its text format: a few hundred bytes of the file at a time, however many records it holds, and no
// statement with thousands of parameters to build and parse.
#include "postgres_engine.h"

#include "database_error.h"

#include <libpq-fe.h>

#include <string>

namespace {

// What COPY sends at a time: large enough that the calls cost nothing, small enough to stay in the cache.
constexpr std::size_t SendBytes = 64 * 1024;

QString ServerReason(PGconn* conn, const PGresult* result)
{
    // Only the server's primary message: its detail may quote the row's values.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQerrorMessage(conn)).simplified();
}

// A value in COPY's text format: the backslash, the column and row separators escaped (the rest of the
// UTF-8 bytes as they are). libpq has no function for the text format's escaping (PQescapeString is for
// literals inside statements), so it is written here.
void AppendCopyText(std::string& out, std::string_view value)
{
    std::size_t from = 0;
    while (true) {
        const std::size_t special = value.find_first_of("\\\t\n\r", from);
        out.append(
            value.substr(from, special == std::string_view::npos ? std::string_view::npos : special - from));
        if (special == std::string_view::npos)
            return;
        out += '\\';
        switch (value[special]) {
        case '\t':
            out += 't';
            break;
        case '\n':
            out += 'n';
            break;
        case '\r':
            out += 'r';
            break;
        default:
            out += '\\';
        }
        from = special + 1;
    }
}

} // namespace

QString PostgresEngine::copyIntoEmptyTables(std::span<const TableStream> tables)
{
    const QString what = QStringLiteral("The records cannot be copied to %1").arg(m_description);
    QStringList names;
    QStringList made;
    for (const TableStream& content : tables) {
        names << QuotedIdentifier(content.table.name);
        if (content.madeForTheCopy)
            made << QuotedIdentifier(content.table.name);
    }
    // After a rollback: the tables made for the copy go again (each is empty then).
    const auto dropMade = [&] {
        if (made.isEmpty() || !m_conn || PQstatus(m_conn) != CONNECTION_OK)
            return;
        try {
            runText(QStringLiteral("DROP TABLE IF EXISTS %1").arg(made.join(u',')).toUtf8(), what);
        } catch (const DatabaseError&) {
            // Empty tables left behind: the copy's own failure is the one to tell.
        }
    };
    // Every step waits under the connection's silence limit, and a connection lost in the middle ends
    // the copy (the server rolls it back) instead of going on without its transaction.
    begin(what);
    try {
        // Writers wait (readers do not) until the copy is committed or rolled back; a writer that holds a
        // table for long makes the copy fail rather than wait without end.
        runText("SET LOCAL lock_timeout = '10s'", what);
        runText(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(names.join(u',')).toUtf8(), what);
        for (const TableStream& content : tables) {
            if (countRows(content.table) != 0) {
                rollback();
                dropMade();
                return content.table.name;
            }
        }
        for (const TableStream& content : tables) {
            const std::int64_t sent = copyIn(content, what);
            const std::int64_t stored = countRows(content.table);
            if (stored != sent)
                throw DatabaseError(
                    QStringLiteral("%1: the table \"%2\" holds %3 records after the copy, not %4.")
                        .arg(what, content.table.name)
                        .arg(stored)
                        .arg(sent));
        }
        commit(what, QStringLiteral("the copy"));
    } catch (...) {
        rollback();
        dropMade();
        throw;
    }
    return QString();
}

std::int64_t PostgresEngine::copyIn(const TableStream& content, const QString& what)
{
    QStringList columns;
    for (const QString& column : content.table.columns)
        columns << QuotedIdentifier(column);
    QString lost;
    const auto lostOrRefused = [&](const PGresult* result) {
        if (!m_conn)
            throwLost(what, {}, lost);
        throw DatabaseError(QStringLiteral("%1: %2").arg(what, ServerReason(m_conn, result)));
    };
    if (!sendText(QStringLiteral("COPY %1 (%2) FROM STDIN")
                      .arg(QuotedIdentifier(content.table.name), columns.join(u','))
                      .toUtf8(),
                  lost))
        lostOrRefused(nullptr);
    while (PQisBusy(m_conn))
        if (!awaitInput(lost))
            lostOrRefused(nullptr);
    {
        const Result started(PQgetResult(m_conn));
        if (!started || PQresultStatus(started.get()) != PGRES_COPY_IN) {
            const QString reason = ServerReason(m_conn, started.get());
            PQclear(collectResults(lost));
            if (!m_conn)
                throwLost(what, {}, lost);
            throw DatabaseError(QStringLiteral("%1: %2").arg(what, reason));
        }
    }

    const std::size_t count = std::size_t(content.table.columns.size());
    std::string buffer;
    buffer.reserve(SendBytes + 4096);
    std::int64_t sent = 0;
    // On this non-blocking connection libpq keeps whatever the socket did not take at once: it is sent out
    // before more is read, or a server slower than the file would have the whole table pile up in libpq's
    // buffer (and a stalled link would never be noticed).
    const auto send = [&] {
        if (buffer.empty())
            return;
        if (PQputCopyData(m_conn, buffer.data(), int(buffer.size())) != 1 || !flushOutput(lost))
            lostOrRefused(nullptr);
        buffer.clear();
    };
    try {
        content.rows([&](std::span<const StoredValue> row) {
            if (row.size() != count)
                throw DatabaseError(QStringLiteral("%1: a record has %2 fields, not %3.")
                                        .arg(what)
                                        .arg(row.size())
                                        .arg(count));
            for (std::size_t i = 0; i < count; ++i) {
                if (i)
                    buffer += '\t';
                if (row[i])
                    AppendCopyText(buffer, *row[i]);
                else
                    buffer += "\\N";
            }
            buffer += '\n';
            ++sent;
            if (buffer.size() >= SendBytes)
                send();
        });
        send();
    } catch (...) {
        // The server drops what it received of this COPY; the transaction is rolled back by the caller.
        if (m_conn && PQputCopyEnd(m_conn, "the copy was stopped") == 1 && flushOutput(lost))
            PQclear(collectResults(lost));
        throw;
    }
    if (PQputCopyEnd(m_conn, nullptr) != 1 || !flushOutput(lost))
        lostOrRefused(nullptr);
    const Result ended(collectResults(lost));
    if (!m_conn)
        throwLost(what, {}, lost);
    if (!ended || PQresultStatus(ended.get()) != PGRES_COMMAND_OK)
        lostOrRefused(ended.get());
    if (QByteArray(PQcmdTuples(ended.get())).toLongLong() != sent)
        throw DatabaseError(QStringLiteral("%1: the server took %2 records of \"%3\", not %4.")
                                .arg(what, QString::fromLatin1(PQcmdTuples(ended.get())), content.table.name)
                                .arg(sent));
    return sent;
}
