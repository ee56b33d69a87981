// The whole program: the shared data, the window set with every window registered, and the context the
// windows are handed. main() runs one with the desktop user seam; tests run one with the scripted seam.
#pragma once

#include "data/database.h"
#include "ui/app_context.h"
#include "ui/window_set.h"

#include <QString>

class UserInteraction;

// Called first in main(). The process holds the database key and typed passwords in memory: it writes no
// core file and is not dumpable (no core, no ptrace attach or /proc/<pid>/mem from other processes of the
// same user). Every file it creates is for the user only (umask 077): the database files and the settings
// file are given mode 0600 explicitly as well, whatever the umask; the umask covers the rest (the pages).
// On systems without these calls it does nothing.
void ProtectProcess();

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
