#include "test_program.h"

#include "data/connection.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/password_hash.h"
#include "data/settings.h"
#include "pages/profile_page.h"
#include "test_server.h"

#include <QDir>
#include <QFile>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>

namespace {

QString assetPath(const QString& name)
{
    return QDir(qEnvironmentVariable("VITACARD_SOURCE_DIR")).filePath(QStringLiteral("assets/") + name);
}

void check(bool ok, const QString& what)
{
    if (!ok)
        throw std::runtime_error(what.toStdString());
}

} // namespace

TestProgram::TestProgram(bool withDatabase)
{
    check(m_dir.isValid(), QStringLiteral("no temporary folder"));
    if (serverEngine())
        m_server = std::make_unique<TestServerDatabase>();
    QFile ini(filePath(QStringLiteral("vitacard.ini")));
    check(ini.open(QIODevice::WriteOnly), QStringLiteral("cannot write vitacard.ini"));
    if (m_server)
        ini.write("[database]\nengine=postgresql\nconnection=" + m_server->setting().toUtf8() + "\n");
    else
        ini.write("[database]\npassword=" + Password.toUtf8() + "\n");
    ini.close();
    QDir(folder()).mkdir(QStringLiteral("vitacard"));
    QFile::copy(assetPath(QStringLiteral("img100.gif")), filePath(QStringLiteral("img100.gif")));
    QFile::copy(assetPath(QStringLiteral("trans.gif")), pageFolder() + QStringLiteral("/trans.gif"));
    if (withDatabase && m_server) {
        // The program makes the tables of an empty server database when it first connects.
        Database db;
        db.setEndProcessHook({});
        db.OpenServerDatabase(m_server->setting());
    } else if (withDatabase) {
        Connection::create(databasePath(), Password);
    }
}

TestProgram::~TestProgram() = default;

bool TestProgram::serverEngine()
{
    return qEnvironmentVariable("VITACARD_TEST_ENGINE") == QLatin1String("postgresql");
}

void TestProgram::openDatabase(Database& db) const
{
    if (m_server)
        db.OpenServerDatabase(m_server->setting());
    else
        db.OpenDatabase(databasePath(), Password);
}

QString TestProgram::databasePath() const
{
    return filePath(DatabaseFileName);
}
QString TestProgram::password() const
{
    return ReadDatabasePassword(folder());
}
QString TestProgram::pageFolder() const
{
    return filePath(PageFolderName);
}
QString TestProgram::filePath(const QString& name) const
{
    return QDir(folder()).filePath(name);
}

static const QStringList& columnsOf(const QString& table)
{
    return table == QLatin1String("Login") ? AccountFields::All : ProfileFields::All;
}

void TestProgram::insertRow(const QString& table, const Row& row, std::optional<qint64> rowid) const
{
    if (m_server)
        return m_server->insertRow(table, row, rowid);
    Connection db = Connection::open(databasePath(), password());
    const QStringList& columns = columnsOf(table);
    QStringList slots_;
    for (int i = 0; i < columns.size(); ++i)
        slots_ << QStringLiteral("?");
    const QByteArray sql =
        QStringLiteral("INSERT INTO \"%1\" (%4%2) VALUES (%5%3)")
            .arg(table, columns.join(u','), slots_.join(u','), rowid ? QStringLiteral("rowid,") : QString(),
                 rowid ? QString::number(*rowid) + u',' : QString())
            .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &stmt, nullptr) == SQLITE_OK, db.lastError());
    for (int i = 0; i < columns.size(); ++i) {
        const Value v = i < int(row.size()) ? row[i] : Value(QString());
        if (v) {
            const QByteArray text = v->toUtf8();
            sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(stmt, i + 1);
        }
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    check(rc == SQLITE_DONE, db.lastError());
}

std::vector<Row> TestProgram::rows(const QString& table) const
{
    if (m_server)
        return m_server->rows(table);
    Connection db = Connection::open(databasePath(), password());
    const QStringList& columns = columnsOf(table);
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(columns.join(u','), table).toUtf8();
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &stmt, nullptr) == SQLITE_OK, db.lastError());
    std::vector<Row> result;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < columns.size(); ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
                row.push_back(Null);
            else
                row.push_back(TextFromStored(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                             sqlite3_column_bytes(stmt, i)));
        }
        result.push_back(row);
    }
    sqlite3_finalize(stmt);
    return result;
}

void TestProgram::execute(const QString& sql) const
{
    if (m_server)
        return m_server->execute(sql);
    Connection db = Connection::open(databasePath(), Password);
    char* error = nullptr;
    const int rc = sqlite3_exec(db.handle(), sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    check(rc == SQLITE_OK, message);
}

void TestProgram::addProfile(const Value& name) const
{
    insertRow(QStringLiteral("vitacard"),
              {name, QStringLiteral("30"), QStringLiteral("1 High Street"), QStringLiteral("555 0100"),
               QStringLiteral("someone@example.org"), QStringLiteral("Female"), QStringLiteral("admin")});
}

void TestProgram::addAccount(const QString& user, const Value& password) const
{
    const Value stored = password && !password->isEmpty() ? Value(PasswordHash::hash(*password)) : password;
    insertRow(QStringLiteral("Login"),
              {user, stored, QStringLiteral("What is your pet's name?"), QStringLiteral("Rex")});
}

QString TestProgram::serverSetting() const
{
    return m_server ? m_server->setting() : QString();
}
