#include "configured_database.h"

#include "database.h"
#include "database_error.h"
#include "folder_lock.h"
#include "key_change.h"
#include "postgres_engine.h"
#include "schema.h"
#include "sqlcipher_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const TableShape& ProfileTable()
{
    static const TableShape table = Schema::shape(Schema::Profiles);
    return table;
}

const TableShape& AccountTable()
{
    static const TableShape table = Schema::shape(Schema::Accounts);
    return table;
}

ConfiguredDatabase::ConfiguredDatabase(ConfiguredDatabase&&) noexcept = default;
ConfiguredDatabase& ConfiguredDatabase::operator=(ConfiguredDatabase&&) noexcept = default;
// The engine works on the connection's handle: it goes first.
ConfiguredDatabase::~ConfiguredDatabase()
{
    m_engine.reset();
}

ConfiguredDatabase ConfiguredDatabase::open(const QString& programFolder, const OpeningRules& rules,
                                            std::optional<DatabaseEngine>* configured)
{
    // A change of key is finished or undone before the settings are read: it may replace vitacard.ini.
    // Only whoever holds the folder may do that; a tool beside the running program leaves it to the
    // program, which did it at its start.
    FolderLock lock(programFolder);
    const bool holds = rules.holdsFolder || lock.tryLock();
    if (holds)
        KeyChange::FinishInterruptedKeyChange(programFolder);
    else if (KeyChange::IsInterrupted(programFolder))
        // The key in vitacard.ini may not be the database's yet: opening would report a wrong key.
        throw DatabaseError(lock.error() + QStringLiteral(" A change of the database key was interrupted "
                                                          "there; it is finished when the folder is free."));

    const DatabaseSetting setting = ReadDatabaseSetting(programFolder);
    if (configured)
        *configured = setting.engine;
    ConfiguredDatabase opened;
    opened.m_kind = setting.engine;

    if (setting.engine == DatabaseEngine::Server) {
        std::unique_ptr<PostgresEngine> engine = PostgresEngine::connect(setting.connection);
        opened.m_description = engine->description();
        const TableShape tables[] = {ProfileTable(), AccountTable()};
        engine->prepareTables(tables, rules.createWhenMissing ? PostgresEngine::EmptyDatabase::MakeTables
                                                              : PostgresEngine::EmptyDatabase::Refuse);
        opened.m_engine = std::move(engine);
        return opened;
    }

    const QString path = QDir(programFolder).filePath(DatabaseFileName);
    opened.m_description = QDir::toNativeSeparators(path);
    QString password = setting.password;
    // A dangling link is not a missing file: opening reports it, nothing is created through it.
    if (rules.createWhenMissing && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        // A first run while the setting still holds the shipped password gives this program folder a
        // random password of its own first: written into the settings file before the database is created
        // with it, so a run ended in between leaves that password and no database, and the next start
        // creates the database with it.
        if (password == ShippedDatabasePassword) {
            password = NewDatabasePassword();
            WriteDatabasePassword(programFolder, password);
        }
        Connection::create(path, password);
    }
    opened.m_connection.emplace(Connection::open(path, password, rules.busyTimeoutMs));
    // The key in vitacard.ini has opened the database: the settings from before a change are done with.
    if (holds)
        QFile::remove(QDir(programFolder).filePath(KeyChange::OldSettingsName));
    opened.m_engine = std::make_unique<SqlCipherEngine>(opened.m_connection->handle());
    return opened;
}

Connection& ConfiguredDatabase::file()
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("%1 is a database on a server, not a file.").arg(m_description));
    return *m_connection;
}

PostgresEngine& ConfiguredDatabase::server() const
{
    auto* server = dynamic_cast<PostgresEngine*>(m_engine.get());
    if (!server)
        throw DatabaseError(QStringLiteral("%1 is a file, not a database on a server.").arg(m_description));
    return *server;
}
