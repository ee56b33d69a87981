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
    ensureConnected();
    // One statement without parameters; its result when it ended with `expected`, else DatabaseError.
    const auto exec = [&](const QByteArray& sql, ExecStatusType expected) {
        Result result(PQexec(m_conn, sql.constData()));
        if (result && PQresultStatus(result.get()) == expected)
            return result;
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw DatabaseError(QStringLiteral("%1: the connection to %2 was lost (%3).")
                                    .arg(what, m_description, ServerReason(m_conn, nullptr)));
        throw DatabaseError(QStringLiteral("%1: %2").arg(what, ServerReason(m_conn, result.get())));
    };
    QStringList names;
    QStringList made;
    for (const TableStream& content : tables) {
        names << QuotedIdentifier(content.table.name);
        if (content.madeForTheCopy)
            made << QuotedIdentifier(content.table.name);
    }
    // After a rollback: the tables made for the copy go again (each is empty then).
    const auto dropMade = [&] {
        if (!made.isEmpty())
            PQclear(PQexec(
                m_conn, QStringLiteral("DROP TABLE IF EXISTS %1").arg(made.join(u',')).toUtf8().constData()));
    };

    exec("BEGIN", PGRES_COMMAND_OK);
    try {
        // Writers wait (readers do not) until the copy is committed or rolled back; a writer that holds a
        // table for long makes the copy fail rather than wait without end.
        exec("SET LOCAL lock_timeout = '10s'", PGRES_COMMAND_OK);
        exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(names.join(u',')).toUtf8(),
             PGRES_COMMAND_OK);
        for (const TableStream& content : tables) {
            if (countRows(content.table) != 0) {
                exec("ROLLBACK", PGRES_COMMAND_OK);
                dropMade();
                return content.table.name;
            }
        }
        for (const TableStream& content : tables) {
            QStringList columns;
            for (const QString& column : content.table.columns)
                columns << QuotedIdentifier(column);
            exec(QStringLiteral("COPY %1 (%2) FROM STDIN")
                     .arg(QuotedIdentifier(content.table.name), columns.join(u','))
                     .toUtf8(),
                 PGRES_COPY_IN);
            const std::size_t count = std::size_t(content.table.columns.size());
            std::string buffer;
            buffer.reserve(SendBytes + 4096);
            std::int64_t sent = 0;
            const auto send = [&] {
                if (buffer.empty())
                    return;
                if (PQputCopyData(m_conn, buffer.data(), int(buffer.size())) != 1)
                    throw DatabaseError(QStringLiteral("%1: %2").arg(what, ServerReason(m_conn, nullptr)));
                buffer.clear();
                // On this non-blocking connection libpq keeps whatever the socket did not take at once:
                // sent out before more is read, or a server slower than the file would have the whole
                // table pile up in libpq's buffer.
                QString lost;
                if (!flushOutput(lost))
                    throw DatabaseError(QStringLiteral("%1: the connection to %2 was lost (%3).")
                                            .arg(what, m_description, lost));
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
                // The server drops what it received of this COPY; the transaction is rolled back below.
                PQputCopyEnd(m_conn, "the copy was stopped");
                while (PGresult* rest = PQgetResult(m_conn))
                    PQclear(rest);
                throw;
            }
            if (PQputCopyEnd(m_conn, nullptr) != 1)
                throw DatabaseError(QStringLiteral("%1: %2").arg(what, ServerReason(m_conn, nullptr)));
            Result ended(PQgetResult(m_conn));
            const bool copied = ended && PQresultStatus(ended.get()) == PGRES_COMMAND_OK;
            const QString reason = copied ? QString() : ServerReason(m_conn, ended.get());
            const QByteArray tuples = copied ? QByteArray(PQcmdTuples(ended.get())) : QByteArray();
            ended.reset();
            while (PGresult* rest = PQgetResult(m_conn))
                PQclear(rest);
            if (!copied)
                throw DatabaseError(QStringLiteral("%1: %2").arg(what, reason));
            const std::int64_t stored = countRows(content.table);
            if (tuples.toLongLong() != sent || stored != sent)
                throw DatabaseError(
                    QStringLiteral("%1: the table \"%2\" holds %3 records after the copy, not %4.")
                        .arg(what, content.table.name)
                        .arg(stored)
                        .arg(sent));
        }
        exec("COMMIT", PGRES_COMMAND_OK);
    } catch (...) {
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK) {
            PQclear(PQexec(m_conn, "ROLLBACK"));
            dropMade();
        }
        throw;
    }
    return QString();
}
