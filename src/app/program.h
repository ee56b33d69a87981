// The whole program: the shared data, the window set with every window registered, and the context the
// windows are handed. main() runs one with the desktop user seam; tests run one with the scripted seam.
#pragma once

#include "data/database.h"
#include "data/process_protection.h" // ProtectProcess(), called first in main()
#include "ui/app_context.h"
#include "ui/window_set.h"

#include <QString>

class UserInteraction;

class Program
{
public:
    // `programFolder` holds the settings file, the database and the page folder (no trailing separator).
    Program(UserInteraction& user, const QString& programFolder);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    // Loads and shows the splash window, whose load step opens the database.
    void start();
    // Brings the program's frontmost window forward (a second start on the same folder asks for it).
    void bringForward();

    Database& db() { return m_db; }
    WindowSet& windows() { return m_windows; }
    AppContext& app() { return m_app; }

private:
    Database m_db;
    WindowSet m_windows;
    AppContext m_app;
};
