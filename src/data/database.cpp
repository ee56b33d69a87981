#include "database.h"

#include "configured_database.h"
#include "database_error.h"
#include "process_end.h"
#include "settings.h"

#include "postgres_engine.h"
#include "sqlcipher_engine.h"
#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// An engine whose every call first waits for `wait` (the profile read on its thread to end).
class AfterWait : public Engine
{
public:
    AfterWait(Engine& inner, std::function<void()> wait) : m_inner(inner), m_wait(std::move(wait)) {}

    void readRows(const TableShape& table, PackedRows& store, std::vector<PackedRows::Ref>& rows) override
    {
        m_wait();
        m_inner.readRows(table, store, rows);
    }
    std::int64_t insertRow(const TableShape& table, std::span<const StoredValue> values) override
    {
        m_wait();
        return m_inner.insertRow(table, values);
    }
    bool updateRow(const TableShape& table, std::int64_t rowid, std::span<const StoredValue> snapshot,
                   std::span<const StoredValue> values) override
    {
        m_wait();
        return m_inner.updateRow(table, rowid, snapshot, values);
    }
    bool deleteRow(const TableShape& table, std::int64_t rowid,
                   std::span<const StoredValue> snapshot) override
    {
        m_wait();
        return m_inner.deleteRow(table, rowid, snapshot);
    }
    void readRowsById(const TableShape& table, std::span<const std::int64_t> rowids, PackedRows& store,
                      std::vector<PackedRows::Ref>& rows) override
    {
        m_wait();
        m_inner.readRowsById(table, rowids, store, rows);
    }
    bool rowExists(const TableShape& table, std::int64_t rowid) override
    {
        m_wait();
        return m_inner.rowExists(table, rowid);
    }
    std::int64_t countRows(const TableShape& table) override
    {
        m_wait();
        return m_inner.countRows(table);
    }
    void visitRows(const TableShape& table, const RowVisitor& visit) override
    {
        m_wait();
        m_inner.visitRows(table, visit);
    }
    std::int64_t insertRows(const TableShape& table, const RowSource& next,
                            const std::function<void(std::int64_t)>& progress) override
    {
        m_wait();
        return m_inner.insertRows(table, next, progress);
    }

private:
    Engine& m_inner;
    std::function<void()> m_wait;
};

QString DamagedFileMessage(const QString& path, const QString& reason)
{
    return QStringLiteral(
               "The database file %1 opens, but it is not a Vitacard database or it is damaged: %2.")
        .arg(path, reason);
}

} // namespace

Database::Database()
    : m_endProcess([] {
          ProcessEnd::run();
          std::fflush(nullptr);
          std::_Exit(0);
      })
{}

Database::~Database()
{
    stopProfileRead();
}

void Database::forgetOpened()
{
    stopProfileRead();
    m_profiles.reset();
    m_accounts.reset();
    m_afterProfileRead.reset();
    m_engine.reset();
    m_connection.reset();
}

void Database::OpenDatabase(const QString& path, const QString& password)
{
    // Each step keeps what it made when a later one fails, as the callers expect.
    forgetOpened();
    m_connection.emplace(Connection::open(path, password, m_busyTimeoutMs));
    m_engine = std::make_unique<SqlCipherEngine>(m_connection->handle());
    OpenFileRecordSets(path);
}

void Database::OpenFileRecordSets(const QString& path)
{
    try {
        // The profile table's columns are checked here (no row is read), so that a file without them is
        // refused at the opening, before its rows are read on a thread. Each name is qualified with the
        // table's: SQLite reads an unknown name in double quotes alone as a string.
        const QString table = QuotedIdentifier(Schema::name(Schema::Profiles));
        QStringList columns;
        for (const QString& column : ProfileFields::All)
            columns << table + u'.' + QuotedIdentifier(column);
        m_connection->exec(QStringLiteral("SELECT rowid, %1 FROM %2 LIMIT 0")
                               .arg(columns.join(u','), table)
                               .toUtf8()
                               .constData());
        OpenRecordSets(path);
    } catch (const DatabaseError& error) {
        // The password opened the file, so it is not what is wrong.
        throw DatabaseError(DamagedFileMessage(path, error.message()), DatabaseError::Kind::Damaged);
    }
}

void Database::OpenServerDatabase(const QString& setting)
{
    forgetOpened();
    std::unique_ptr<PostgresEngine> engine = PostgresEngine::connect(setting);
    const TableShape tables[] = {Schema::shape(Schema::Profiles), Schema::shape(Schema::Accounts)};
    engine->prepareTables(tables);
    m_engine = std::move(engine);
    OpenRecordSets(QString());
}

void Database::watchChanges()
{
    m_tableChanges.forget();
    // A thread without an event loop (a helper process's, a test's worker) would never hear anything.
    if (!QThread::currentThread()->eventDispatcher())
        return;
    m_engine->watchChanges(
        {Schema::name(Schema::Profiles), Schema::name(Schema::Accounts)},
        [this](const QString& table, const Engine::RowIds* rowids) { m_tableChanges.tell(table, rowids); });
}

void Database::OpenRecordSets(const QString& damagedFile)
{
    // As early as can be: what others change once the listening stands is heard. (The listening stands
    // a round trip or two later; a change in between is seen at the next one, or when a list is filled.)
    watchChanges();
    m_afterProfileRead = std::make_unique<AfterWait>(*m_engine, [this] {
        if (m_profileRead.valid())
            m_profileRead.wait();
    });
    m_accounts = std::make_unique<RecordSet>(*m_afterProfileRead, Schema::name(Schema::Accounts),
                                             AccountFields::All, AccountFields::FoundBy);
    // Until the read ends, the thread is the connection's only user: the account records wait for it.
    Engine& engine = *m_engine;
    m_profileRead = std::async(std::launch::async, [this, &engine, damagedFile] {
        try {
            m_profiles = std::make_unique<RecordSet>(engine, Schema::name(Schema::Profiles),
                                                     ProfileFields::All, ProfileFields::FoundBy);
        } catch (const DatabaseError& error) {
            if (damagedFile.isEmpty())
                m_profileReadFailure = error;
            else
                m_profileReadFailure = DatabaseError(DamagedFileMessage(damagedFile, error.message()),
                                                     DatabaseError::Kind::Damaged);
        } catch (const std::exception& error) {
            m_profileReadFailure =
                DatabaseError(QStringLiteral("The profile records cannot be read: %1.").arg(error.what()));
        }
    });
}

bool Database::profileRecordsRead() const
{
    return !m_profileRead.valid() ||
           m_profileRead.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void Database::waitForProfileRecords()
{
    if (m_profileRead.valid())
        m_profileRead.get();
}

void Database::stopProfileRead()
{
    if (m_profileRead.valid()) {
        // A read still under way (the program ending during the sign-in) stops at its next row.
        if (m_connection && m_connection->isOpen() && !profileRecordsRead())
            sqlite3_interrupt(m_connection->handle());
        m_profileRead.get();
    }
    m_profileReadFailure.reset();
}

namespace {

// The rules of the running program's opening: it holds its folder (SingleInstance) before it opens.
OpeningRules ProgramOpeningRules(int busyTimeoutMs)
{
    return {.createWhenMissing = true, .holdsFolder = true, .busyTimeoutMs = busyTimeoutMs};
}

} // namespace

std::optional<ProgramDatabaseOpening> BeginProgramDatabaseOpening(const QString& programFolder,
                                                                  int busyTimeoutMs)
{
    try {
        if (ReadDatabaseSetting(programFolder).engine != DatabaseEngine::EncryptedFile)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const OpeningRules rules = ProgramOpeningRules(busyTimeoutMs);
    auto configured = std::make_shared<std::optional<DatabaseEngine>>();
    return ProgramDatabaseOpening{programFolder,
                                  std::async(std::launch::async,
                                             [programFolder, rules, configured] {
                                                 return ConfiguredDatabase::open(programFolder, rules,
                                                                                 configured.get());
                                             }),
                                  configured};
}

void Database::beginOpeningProgramDatabase(const QString& programFolder)
{
    if (m_opening && m_opening->folder == programFolder)
        return;
    m_opening.reset();
    m_opening = BeginProgramDatabaseOpening(programFolder, m_busyTimeoutMs);
}

bool Database::programDatabaseOpened(int milliseconds) const
{
    return !m_opening ||
           m_opening->opened.wait_for(std::chrono::milliseconds(milliseconds)) == std::future_status::ready;
}

void Database::OpenProgramDatabase(const QString& programFolder)
{
    std::optional<ProgramDatabaseOpening> begun = std::exchange(m_opening, std::nullopt);
    forgetOpened();
    m_configured.reset();
    ConfiguredDatabase opened = [&] {
        if (!begun || begun->folder != programFolder)
            return ConfiguredDatabase::open(programFolder, ProgramOpeningRules(m_busyTimeoutMs),
                                            &m_configured);
        // The engine is known even when the opening failed after reading the setting.
        const auto takeEngine = qScopeGuard([&] { m_configured = *begun->configured; });
        return begun->opened.get();
    }();
    const QString path = opened.description();
    m_connection = opened.takeConnection();
    m_engine = opened.takeEngine();
    if (m_connection)
        OpenFileRecordSets(path);
    else
        OpenRecordSets(QString());
}

void Database::CloseDatabase()
{
    // Nothing that fails here may keep the process alive.
    try {
        stopProfileRead();
        if (m_profiles)
            m_profiles->Close();
        if (m_accounts)
            m_accounts->Close();
        m_profiles.reset();
        m_accounts.reset();
        m_afterProfileRead.reset();
        m_engine.reset();
        if (m_connection)
            m_connection->close();
        m_connection.reset();
    } catch (...) {
    }
    if (m_endProcess)
        m_endProcess();
}

bool Database::isOpen()
{
    waitForProfileRecords();
    return m_engine && (!m_connection || m_connection->isOpen()) && m_profiles && m_accounts;
}

bool Database::hasRecordSets()
{
    waitForProfileRecords();
    return m_profiles && m_accounts;
}

RecordSet& Database::ProfileRecords()
{
    waitForProfileRecords();
    if (m_profileReadFailure)
        throw *m_profileReadFailure;
    if (!m_profiles)
        throw DatabaseError(QStringLiteral("The profile records are not open."));
    return *m_profiles;
}

RecordSet& Database::AccountRecords()
{
    if (!m_accounts)
        throw DatabaseError(QStringLiteral("The user accounts are not open."));
    return *m_accounts;
}
