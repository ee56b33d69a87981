// What every window is handed: the shared data, the user seam, the window set and the program's folder.
#pragma once

#include <QString>

class Database;
class UserInteraction;
class WindowSet;

struct AppContext
{
    Database& db;
    UserInteraction& user;
    WindowSet& windows;
    QString programFolder; // no trailing separator
};
