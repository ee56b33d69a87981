// The windows' side of reading the cards while the sign-in window is up: a window that needs the cards
// before the read has ended waits for it with the busy cursor.
#pragma once

struct AppContext;
class QObject;

// Waits for the profile records (with the busy cursor while it does). A read that failed is reported once,
// as a start-up that cannot use the database is, and the database closed, which ends the program: false.
bool WaitForProfileRecords(AppContext& app);

// From now until the profile records' read ends, looks at it a few dozen times a second while `owner` (the
// window shown meanwhile) lives; a read that fails is reported and ends the program as
// WaitForProfileRecords does.
void WatchProfileRecords(AppContext& app, QObject* owner);
