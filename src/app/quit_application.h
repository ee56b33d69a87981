// The one way the program ends: the separate windows close, then the database, which ends the process.
#pragma once

struct AppContext;

// Unloads the current-user card and the account windows, then closes the database; CloseDatabase ends the
// process (in tests, the scripted user seam only counts the end).
void QuitApplication(AppContext& app);
