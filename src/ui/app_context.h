// What every window is handed: the shared data, the user seam, the window set, the program's folder, and
// the one way to end the program.
#pragma once

#include <QString>

#include <functional>

class Database;
class UserInteraction;
class WindowSet;

struct AppContext
{
    Database& db;
    UserInteraction& user;
    WindowSet& windows;
    QString programFolder; // no trailing separator
    // Quits as the shell does: the separate windows close, then the database, which ends the process.
    std::function<void()> quitApplication;
};
