// The program's one setting: the database password, in vitacard.ini beside the program.
#pragma once

#include <QString>

inline const QString SettingsFileName = QStringLiteral("vitacard.ini");

// Reads [database] password= from the settings file in `programFolder`. A missing file or key throws
// DatabaseError naming the file, since the database cannot be opened without it.
QString ReadDatabasePassword(const QString& programFolder);
