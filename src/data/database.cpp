#include "database.h"

#include "configured_database.h"
#include "database_error.h"
#include "process_end.h"
#include "settings.h"

#include "postgres_engine.h"
#include "sqlcipher_engine.h"

#include <cstdio>
#include <cstdlib>

Database::Database()
    : m_endProcess([] {
          ProcessEnd::run();
          std::fflush(nullptr);
          std::_Exit(0);
      })
{}

Database::~Database() = default;

void Database::OpenDatabase(const QString& path, const QString& password)
{
    // Each step keeps what it made when a later one fails, as the callers expect.
    m_profiles.reset();
    m_accounts.reset();
    m_engine.reset();
    m_connection.reset();
    m_connection.emplace(Connection::open(path, password, m_busyTimeoutMs));
    m_engine = std::make_unique<SqlCipherEngine>(m_connection->handle());
    OpenFileRecordSets(path);
}

void Database::OpenFileRecordSets(const QString& path)
{
    try {
        OpenRecordSets();
    } catch (const DatabaseError& error) {
        // The password opened the file, so it is not what is wrong.
        throw DatabaseError(QStringLiteral("The database file %1 opens, but it is not a Vitacard database or "
                                           "it is damaged: %2.")
                                .arg(path, error.message()),
                            DatabaseError::Kind::Damaged);
    }
}

void Database::OpenServerDatabase(const QString& setting)
{
    m_profiles.reset();
    m_accounts.reset();
    m_engine.reset();
    m_connection.reset();
    std::unique_ptr<PostgresEngine> engine = PostgresEngine::connect(setting);
    const TableShape tables[] = {Schema::shape(Schema::Profiles), Schema::shape(Schema::Accounts)};
    engine->prepareTables(tables);
    m_engine = std::move(engine);
    OpenRecordSets();
}

void Database::OpenRecordSets()
{
    m_profiles = std::make_unique<RecordSet>(*m_engine, Schema::name(Schema::Profiles), ProfileFields::All,
                                             ProfileFields::FoundBy);
    m_accounts = std::make_unique<RecordSet>(*m_engine, Schema::name(Schema::Accounts), AccountFields::All,
                                             AccountFields::FoundBy);
}

void Database::OpenProgramDatabase(const QString& programFolder)
{
    m_profiles.reset();
    m_accounts.reset();
    m_engine.reset();
    m_connection.reset();
    m_configured.reset();
    // The running program holds its folder (SingleInstance) before it opens the database.
    const OpeningRules rules{
        .createWhenMissing = true, .holdsFolder = true, .busyTimeoutMs = m_busyTimeoutMs};
    ConfiguredDatabase opened = ConfiguredDatabase::open(programFolder, rules, &m_configured);
    const QString path = opened.description();
    m_connection = opened.takeConnection();
    m_engine = opened.takeEngine();
    if (m_connection)
        OpenFileRecordSets(path);
    else
        OpenRecordSets();
}

void Database::CloseDatabase()
{
    // Nothing that fails here may keep the process alive.
    try {
        if (m_profiles)
            m_profiles->Close();
        if (m_accounts)
            m_accounts->Close();
        m_profiles.reset();
        m_accounts.reset();
        m_engine.reset();
        if (m_connection)
            m_connection->close();
        m_connection.reset();
    } catch (...) {
    }
    if (m_endProcess)
        m_endProcess();
}

bool Database::isOpen() const
{
    return m_engine && (!m_connection || m_connection->isOpen()) && m_profiles && m_accounts;
}

RecordSet& Database::ProfileRecords()
{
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
