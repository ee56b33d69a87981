// The program's database setting, in vitacard.ini beside the program: the encrypted file's password, or
// (with engine=postgresql) the connection to a database server.
#pragma once

#include <QByteArray>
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

// The settings file's text with the database password replaced by `password` on the line that
// ReadDatabasePassword reads (one is added to the [database] section when there is none); every other line
// stays as it was.
QByteArray SettingsWithPassword(const QByteArray& settings, const QString& password);

// Writes `bytes` to `path` through a temporary file in the same folder, synced and renamed into place, so
// that the file holds either its old or its new content; the file is readable by its owner only.
void WritePrivateFile(const QString& path, const QByteArray& bytes);

// A new random database password: 32 random bytes as 64 hexadecimal digits.
QString NewDatabasePassword();

enum class DatabaseEngine
{
    EncryptedFile,
    Server
};

struct DatabaseSetting
{
    DatabaseEngine engine = DatabaseEngine::EncryptedFile;
    QString password;   // the file's key
    QString connection; // the server's libpq connection string (never its password)
};

// Reads the [database] section: without engine=, the encrypted file and its password (as
// ReadDatabasePassword); with engine=postgresql, its connection=. An unknown engine, or a missing value the
// engine needs, throws DatabaseError naming the file.
DatabaseSetting ReadDatabaseSetting(const QString& programFolder);
