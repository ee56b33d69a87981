// The program's one setting: the database password, in vitacard.ini beside the program.
#pragma once

#include <QString>

inline const QString SettingsFileName = QStringLiteral("vitacard.ini");

// The password the settings file is shipped with: the same in every copy of the program, so it protects
// nothing until a first run replaces it (see Database::OpenProgramDatabase).
inline const QString ShippedDatabasePassword = QStringLiteral("DawnletRoz");

// Reads [database] password= from the settings file in `programFolder`. A missing file or key, and an empty
// password, throw DatabaseError (of kind Settings) naming the file, since the database cannot be opened
// without it.
QString ReadDatabasePassword(const QString& programFolder);

// Replaces the password in the settings file, keeping every other line as it is. The file is replaced
// whole (written beside it, then renamed), so a failure or a kill leaves the old file or the new one, and
// the new file can be read and written by its owner only.
void WriteDatabasePassword(const QString& programFolder, const QString& password);

// A new random database password: 32 random bytes as 64 hexadecimal digits.
QString NewDatabasePassword();
