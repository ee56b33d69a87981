// The program's shared data: the connection, the two shared record sets and the variables kept for the
// whole run. The program creates one and hands it to its windows.
#pragma once

#include "configured_database.h"
#include "connection.h"
#include "database_error.h"
#include "engine.h"
#include "record_set.h"
#include "schema.h"
#include "settings.h"
#include "table_changes.h"

#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <optional>

// The fields of the two tables (schema.h), as the record sets take them.
namespace ProfileFields {
inline const QStringList All = Schema::columns(Schema::Profiles);
// The fields the windows find records by.
inline const QStringList FoundBy = Schema::foundBy(Schema::Profiles);
} // namespace ProfileFields
namespace AccountFields {
inline const QStringList All = Schema::columns(Schema::Accounts);
inline const QStringList FoundBy = Schema::foundBy(Schema::Accounts);
} // namespace AccountFields

// The opening of a program folder's database file as the running program opens it (it holds the folder,
// a missing file is created), under way on a thread of its own: the key derivation takes a tenth of a second
// or more, and the opening waits for another program that holds the file.
struct ProgramDatabaseOpening
{
    QString folder;
    std::future<ConfiguredDatabase> opened;
    // The engine the setting names, written by the opening's thread; read once `opened` is ready.
    std::shared_ptr<std::optional<DatabaseEngine>> configured;
};

// Begins the opening of `programFolder`'s database on a thread. None for a database on a server, whose
// engine belongs to the thread that uses it, nor for a setting that cannot be read: OpenProgramDatabase
// opens and reports those itself.
std::optional<ProgramDatabaseOpening>
BeginProgramDatabaseOpening(const QString& programFolder,
                            int busyTimeoutMs = Connection::DefaultBusyTimeoutMs);

class Database
{
public:
    // Called by CloseDatabase once everything is closed; it must end the process. Tests replace it.
    using EndProcessHook = std::function<void()>;

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file and both record sets. Throws DatabaseError; what the steps before the failure made
    // stays (a connection without record sets, for instance). The accounts are read before it returns; the
    // profile records (every card, a second at a million) on a thread of their own, so that the sign-in
    // window need not wait for them: ProfileRecords() waits for the read, and nothing else touches the
    // connection until it has ended. Both tables' columns are checked before it returns.
    void OpenDatabase(const QString& path, const QString& password);
    // Opens the database that the settings file of `programFolder` configures (ConfiguredDatabase), as the
    // running program does: it holds the folder, a missing database file is created (a first run, with a
    // password of the folder's own in place of the shipped one) and an empty server database gets its
    // tables. Throws DatabaseError as OpenDatabase does.
    void OpenProgramDatabase(const QString& programFolder);
    // Starts OpenProgramDatabase's opening of `programFolder`'s database on a thread
    // (BeginProgramDatabaseOpening), unless one of that folder is under way already, so that the caller can
    // go on meanwhile. OpenProgramDatabase of the same folder then waits for it and takes its connection.
    void beginOpeningProgramDatabase(const QString& programFolder);
    // Takes over an opening begun before this object could (before the application object existed).
    void adoptOpening(std::optional<ProgramDatabaseOpening> opening) { m_opening = std::move(opening); }
    // Whether the opening begun has ended (well or not), waiting at most `milliseconds` for it; true when
    // none is under way.
    bool programDatabaseOpened(int milliseconds) const;
    // The engine the settings named at the last OpenProgramDatabase, once they could be read (also when
    // opening then failed), for telling the user which database could not be opened.
    std::optional<DatabaseEngine> configuredEngine() const { return m_configured; }
    // How long opening waits for another program that holds the database.
    void setBusyTimeout(int milliseconds) { m_busyTimeoutMs = milliseconds; }
    // Connects to the database server that `setting` (a libpq connection string) names instead of a file.
    // An empty database gets both tables; one whose tables differ is refused. Throws DatabaseError.
    void OpenServerDatabase(const QString& setting);
    // Closes both record sets and the connection, whatever fails, then ends the process through the hook.
    void CloseDatabase();
    void setEndProcessHook(EndProcessHook hook) { m_endProcess = std::move(hook); }

    bool isOpen();

    // The shared objects. A record set that was never opened is absent: using it throws DatabaseError, and
    // so does the profile record set whose read failed (DatabaseError::Kind::Damaged on the file).
    // The file's connection (none on a server). While the profile records are read on their thread, the
    // connection is that thread's: wait for the read (waitForProfileRecords) before using it.
    std::optional<Connection>& DbConnection() { return m_connection; }
    RecordSet& ProfileRecords();
    RecordSet& AccountRecords();
    bool hasRecordSets();
    // Whether the profile records' read has ended (well or not): ProfileRecords() returns at once.
    bool profileRecordsRead() const;
    // Waits for the profile records' read to end; ProfileRecords() then says how it went.
    void waitForProfileRecords();

    // Tells of the tables other programs change, from the opening on (on the server; the file tells
    // nothing). Heard only by an opening on a thread with an event loop (the program's window thread);
    // the record sets stay as they are until someone reads them again (RecordSet::Requery).
    TableChanges& tableChanges() { return m_tableChanges; }
    // Whether changes are heard now: on the server, once its listening connection stands.
    bool hearsChanges() const { return m_engine && m_engine->hearsChanges(); }

    QString CurrentUser;
    QString PageName;

private:
    // `damagedFile`: the file's path, named in the message of a profile table that cannot be read.
    void OpenRecordSets(const QString& damagedFile);
    // The record sets of the file at `path`; a failure says the file is damaged or not Vitacard's.
    void OpenFileRecordSets(const QString& path);
    // Ends the profile records' read, interrupting it, and forgets its outcome.
    void stopProfileRead();
    // The record sets, the engine and the connection closed and forgotten, before another opening.
    void forgetOpened();
    // Has the engine tell tableChanges() of the other programs' changes, where this thread can hear them.
    void watchChanges();

    // The file's connection (none on a server); the engine the record sets work through.
    std::optional<Connection> m_connection;
    std::unique_ptr<Engine> m_engine;
    // The engine as the account records use it: every call waits for the profile read first, so that the
    // connection is never used by two threads at once.
    std::unique_ptr<Engine> m_afterProfileRead;
    std::future<void> m_profileRead;
    std::optional<DatabaseError> m_profileReadFailure;
    std::unique_ptr<RecordSet> m_profiles;
    std::unique_ptr<RecordSet> m_accounts;
    EndProcessHook m_endProcess;
    int m_busyTimeoutMs = Connection::DefaultBusyTimeoutMs;
    std::optional<DatabaseEngine> m_configured;
    TableChanges m_tableChanges;
    std::optional<ProgramDatabaseOpening> m_opening;
};

// The database file's name inside the program's folder.
inline const QString DatabaseFileName = QStringLiteral("vitacard.db");
// The page folder's name inside the program's folder.
inline const QString PageFolderName = QStringLiteral("vitacard");
