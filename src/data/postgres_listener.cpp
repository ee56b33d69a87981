#include "postgres_listener.h"

#include "database_error.h"
#include "postgres_connect.h"

#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The first retry after a lost connection, and the longest wait between retries.
constexpr int FirstRetryMs = 1000;
constexpr int LongestRetryMs = 30'000;
// How long the connection may stay quiet before a query checks that the server still answers.
constexpr int KeepAliveMs = 60'000;

void IgnoreNotice(void*, const char*) {}

// A notice's message is the table's name, alone when any of its rows may have changed (a TRUNCATE, or a
// statement whose row ids do not fit into one notice), or followed by a space and the row ids the statement
// inserted, changed or deleted, separated by commas. None when the message is not about `table`; a message
// about it whose row ids cannot be read counts as any row.
std::optional<std::optional<std::vector<std::int64_t>>> ToldRows(const QByteArray& message,
                                                                 const QByteArray& table)
{
    if (message == table)
        return std::optional<std::vector<std::int64_t>>();
    if (!message.startsWith(table) || message.size() == table.size() || message.at(table.size()) != ' ')
        return std::nullopt;
    std::vector<std::int64_t> rowids;
    for (const QByteArray& part : message.sliced(table.size() + 1).split(',')) {
        bool ok = false;
        const qlonglong rowid = part.toLongLong(&ok);
        if (!ok)
            return std::optional<std::vector<std::int64_t>>();
        rowids.push_back(rowid);
    }
    return std::optional<std::vector<std::int64_t>>(std::move(rowids));
}

} // namespace

PostgresListener::PostgresListener(QString setting, QStringList tables, std::function<int()> ownBackend,
                                   ChangeHandler changed, QObject* parent)
    : QObject(parent), m_setting(std::move(setting)), m_tables(std::move(tables)),
      m_ownBackend(std::move(ownBackend)), m_changed(std::move(changed)), m_retry(new QTimer(this)),
      m_retryMs(FirstRetryMs), m_deadline(new QTimer(this)), m_keepAlive(new QTimer(this))
{
    m_retry->setSingleShot(true);
    m_deadline->setSingleShot(true);
    m_keepAlive->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &PostgresListener::startConnecting);
    connect(m_deadline, &QTimer::timeout, this, &PostgresListener::lose);
    connect(m_keepAlive, &QTimer::timeout, this, &PostgresListener::sendKeepAlive);
    startConnecting();
}

PostgresListener::~PostgresListener()
{
    delete m_readable;
    delete m_writable;
    PQfinish(m_conn);
}

void PostgresListener::dropNotifiers()
{
    // Called from their own signals too: disabled at once (the socket may close next), deleted later.
    for (QSocketNotifier* notifier : {m_readable, m_writable}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readable = m_writable = nullptr;
    m_socket = -1;
}

void PostgresListener::watchSocket(bool writing)
{
    const int socket = m_conn ? PQsocket(m_conn) : -1;
    // libpq may change the socket while it connects (another address, another server of a list).
    if (socket != m_socket) {
        dropNotifiers();
        m_socket = socket;
        if (socket < 0)
            return;
        m_readable = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, this);
        m_writable = new QSocketNotifier(qintptr(socket), QSocketNotifier::Write, this);
        connect(m_readable, &QSocketNotifier::activated, this, [this] {
            if (m_state == State::Connecting)
                pollConnection();
            else
                readInput();
        });
        connect(m_writable, &QSocketNotifier::activated, this, [this] {
            if (m_state == State::Connecting) {
                pollConnection();
            } else if (m_conn && PQflush(m_conn) == 0) {
                m_writable->setEnabled(false);
            } else if (m_conn && PQstatus(m_conn) != CONNECTION_OK) {
                lose();
            }
        });
    }
    // While connecting, only what PQconnectPoll asked for; once connected, always what comes to read.
    if (m_readable)
        m_readable->setEnabled(m_state != State::Connecting || !writing);
    if (m_writable)
        m_writable->setEnabled(writing);
}

void PostgresListener::startConnecting()
{
    try {
        const StartedConnection started = StartServerConnection(m_setting);
        m_conn = started.conn;
        m_state = State::Connecting;
        m_deadline->start(started.seconds * 1000);
        // As after a PQconnectPoll that asked to write.
        watchSocket(true);
        if (m_socket < 0)
            pollConnection();
    } catch (const DatabaseError&) {
        // The engine's own connection says what is wrong with the setting; this one only tries again.
        lose();
    }
}

void PostgresListener::pollConnection()
{
    if (!m_conn)
        return;
    switch (PQconnectPoll(m_conn)) {
    case PGRES_POLLING_OK:
        m_deadline->stop();
        sendListen();
        return;
    case PGRES_POLLING_FAILED:
        lose();
        return;
    case PGRES_POLLING_READING:
        watchSocket(false);
        return;
    default:
        watchSocket(true);
        return;
    }
}

void PostgresListener::sendListen()
{
    PQsetNoticeProcessor(m_conn, IgnoreNotice, nullptr);
    if (PQsetnonblocking(m_conn, 1) != 0) {
        lose();
        return;
    }
    const QByteArray statement = QByteArray("LISTEN ") + Channel;
    if (PQsendQuery(m_conn, statement.constData()) != 1) {
        lose();
        return;
    }
    m_state = State::Starting;
    m_awaitingAnswer = true;
    m_deadline->start(ServerSilenceSeconds * 1000);
    watchSocket(PQflush(m_conn) == 1);
}

void PostgresListener::sendKeepAlive()
{
    if (m_state != State::Listening || m_awaitingAnswer)
        return;
    if (PQsendQuery(m_conn, "") != 1) {
        lose();
        return;
    }
    m_awaitingAnswer = true;
    m_deadline->start(ServerSilenceSeconds * 1000);
    watchSocket(PQflush(m_conn) == 1);
}

void PostgresListener::readInput()
{
    if (!m_conn)
        return;
    if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
        lose();
        return;
    }
    // The answers of what was sent, as far as they have come.
    while (m_awaitingAnswer && !PQisBusy(m_conn)) {
        PGresult* result = PQgetResult(m_conn);
        if (!result) {
            m_awaitingAnswer = false;
            m_deadline->stop();
            if (m_state == State::Starting) {
                m_state = State::Listening;
                m_retryMs = FirstRetryMs;
                // Whatever changed while nobody listened was never heard: every list reads its table again.
                if (std::exchange(m_listenedBefore, true))
                    for (const QString& table : m_tables)
                        m_changed(table, nullptr);
            }
            break;
        }
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY && status != PGRES_TUPLES_OK) {
            lose();
            return;
        }
    }
    const int own = m_ownBackend ? m_ownBackend() : 0;
    // Per table, in the order first heard: the rows told of, or none when any row may have changed.
    QStringList heard;
    QHash<QString, std::optional<std::vector<std::int64_t>>> rows;
    while (PGnotify* notice = PQnotifies(m_conn)) {
        const QByteArray message(notice->extra);
        const bool ours = own != 0 && notice->be_pid == own;
        const bool channel = qstrcmp(notice->relname, Channel) == 0;
        PQfreemem(notice);
        if (!channel || ours)
            continue;
        for (const QString& table : std::as_const(m_tables)) {
            std::optional<std::optional<std::vector<std::int64_t>>> told = ToldRows(message, table.toUtf8());
            if (!told)
                continue;
            if (!heard.contains(table)) {
                heard << table;
                rows.insert(table, std::move(*told));
            } else if (std::optional<std::vector<std::int64_t>>& kept = rows[table]) {
                if (told->has_value())
                    kept->insert(kept->end(), (*told)->begin(), (*told)->end());
                else
                    kept.reset();
            }
            break;
        }
    }
    if (m_state == State::Listening)
        m_keepAlive->start(KeepAliveMs);
    for (const QString& table : heard) {
        std::optional<std::vector<std::int64_t>>& told = rows[table];
        if (told) {
            std::sort(told->begin(), told->end());
            told->erase(std::unique(told->begin(), told->end()), told->end());
        }
        m_changed(table, told ? &*told : nullptr);
    }
}

void PostgresListener::lose()
{
    m_deadline->stop();
    m_keepAlive->stop();
    dropNotifiers();
    PQfinish(m_conn);
    m_conn = nullptr;
    m_state = State::Waiting;
    m_awaitingAnswer = false;
    m_retry->start(m_retryMs);
    m_retryMs = std::min(LongestRetryMs, m_retryMs * 2);
}
