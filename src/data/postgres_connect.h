// How a connection to the database server is begun, shared by the engine's connection and the one that
// listens for other programs' changes: the setting checked (no password in it, TLS for a server elsewhere),
// text in UTF-8, and the defaults that make a lost server noticed, with the setting's own values first.
#pragma once

#include <QString>

struct pg_conn;

// The longest a statement waits with nothing coming from the server before the connection counts as lost.
// TCP cannot see everything (a proxy or a stalled server answers TCP while sending nothing), and a window
// must never wait without end. Vitacard's statements are short; a long result keeps arriving.
inline constexpr int ServerSilenceSeconds = 20;

struct StartedConnection
{
    pg_conn* conn =
        nullptr;         // begun with PQconnectStartParams: finish it with PQconnectPoll, free with PQfinish
    int seconds = 0;     // the longest the connecting may take (connect_timeout for every server listed)
    QString description; // the database and the server, for messages
};

// Throws DatabaseError naming the server and the reason; the message never holds the setting itself.
StartedConnection StartServerConnection(const QString& setting);
