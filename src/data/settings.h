// The program's database setting, in vitacard.ini beside the program: the encrypted file's password, or
// (with engine=postgresql) the connection to a database server.
#pragma once

#include <QString>

inline const QString SettingsFileName = QStringLiteral("vitacard.ini");

// Reads [database] password= from the settings file in `programFolder`. A missing file or key throws
// DatabaseError naming the file, since the database cannot be opened without it.
QString ReadDatabasePassword(const QString& programFolder);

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
