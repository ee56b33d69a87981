// Hears, on a connection of its own, that another program changed one of the tables on the database
// server (the tables' trigger sends a notice on the channel below, naming the table). The connection is
// made and read from the event loop of the thread that made the listener, never waited for: a window never
// stops for it. A connection that breaks is made again, with the same setting, rules and limits as the
// engine's own; once it stands again every table counts as changed, since notices sent meanwhile are lost.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

struct pg_conn;
class QSocketNotifier;
class QTimer;

class PostgresListener : public QObject
{
public:
    // The channel the tables' trigger notifies, with the table's name as the message, followed by the
    // row ids the statement changed when they fit.
    static constexpr const char* Channel = "vitacard_changed";

    // The row ids (ascending) of the rows changed, or null when any row may have changed.
    using ChangeHandler = std::function<void(const QString& table, const std::vector<std::int64_t>* rowids)>;
    // `ownBackend` gives the server process of the engine's own connection: its notices are the program's
    // own changes, which its record sets hold already. `tables` are the tables told after a reconnection.
    PostgresListener(QString setting, QStringList tables, std::function<int()> ownBackend,
                     ChangeHandler changed, QObject* parent = nullptr);
    ~PostgresListener() override;
    PostgresListener(const PostgresListener&) = delete;
    PostgresListener& operator=(const PostgresListener&) = delete;

    // Whether the connection stands and the server has taken the LISTEN (for tests).
    bool isListening() const { return m_state == State::Listening; }

private:
    enum class State
    {
        Waiting,    // no connection; the retry timer makes one
        Connecting, // PQconnectPoll under way
        Starting,   // LISTEN sent, its answer awaited
        Listening,
    };

    void startConnecting();
    // One step of PQconnectPoll, when the socket is ready for what the last step asked.
    void pollConnection();
    void sendListen();
    // Reads what came: the answers to LISTEN and to the keep-alive query, and the notices.
    void readInput();
    // Watches the socket for writing while `writing`, and for reading (while connecting: only when not
    // writing, as PQconnectPoll asks for one of the two).
    void watchSocket(bool writing);
    void dropNotifiers();
    // Drops the connection and tries again later, waiting longer each time up to half a minute.
    void lose();
    void sendKeepAlive();

    QString m_setting;
    QStringList m_tables;
    std::function<int()> m_ownBackend;
    ChangeHandler m_changed;

    pg_conn* m_conn = nullptr;
    State m_state = State::Waiting;
    bool m_listenedBefore = false;
    bool m_awaitingAnswer = false; // a statement's answer not yet read
    int m_socket = -1;
    QSocketNotifier* m_readable = nullptr;
    QSocketNotifier* m_writable = nullptr;
    QTimer* m_retry;
    int m_retryMs;
    QTimer* m_deadline;  // of the connecting, and of an answer awaited
    QTimer* m_keepAlive; // a query now and then on the quiet connection, so that a silent link is noticed
};
