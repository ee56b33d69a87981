/*
 * Gives tests a PostgreSQL server to work on through plain libpq calls. An environment variable
 * names a state folder, and the files there supply the connection string and the port. A database
 * object opens a short-lived connection to "postgres" to create its uniquely named database, then
 * another connection to the new database for each statement, and drops the database when
 * destroyed. Because the variable is read again on every call, OwnTestServer can redirect the
 * other helpers just by changing it, so objects made while it lives must go before it does.
 */
#include "test_server.h"

#include "data/database.h"
#include "data/value.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>

namespace {

// A file that can't be opened gives an empty string, just as an empty file does, so callers test
// isEmpty() for both. Trimming drops the line break at the end.
QString ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

[[noreturn]] void Fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// "Login" gets the account columns; every other table name gets the profile columns, with no check
// that the table exists.
const QStringList& ColumnsOf(const QString& table)
{
    return table == QLatin1String("Login") ? AccountFields::All : ProfileFields::All;
}

// Turns a and b into "a","b". PostgreSQL folds unquoted identifiers to lower case, so names with
// capitals are found only when quoted.
QString Quoted(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return quoted.join(u',');
}

} // namespace

RawServerConnection::RawServerConnection(const QString& setting)
    : m_conn(PQconnectdb(setting.toUtf8().constData()))
{
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it. The
        // destructor does not run when a constructor throws, so the connection has to be closed
        // here.
        const QString message = QString::fromUtf8(PQerrorMessage(m_conn));
        PQfinish(m_conn);
        Fail(QStringLiteral("test server: ") + message);
    }
}

RawServerConnection::~RawServerConnection()
{
    PQfinish(m_conn);
}

RawServerConnection::Result RawServerConnection::exec(const QString& sql, const std::vector<Value>& values)
{
    // Owns the encoded text the raw pointers below refer to; it must live until PQexecParams
    // returns.
    std::vector<QByteArray> bytes;
    std::vector<const char*> pointers;
    for (const Value& value : values)
        bytes.push_back(value ? value->toUtf8() : QByteArray());
    // A Null value becomes a null pointer, which libpq sends as SQL NULL, while an empty string
    // keeps a valid pointer and stays an empty string.
    for (std::size_t i = 0; i < values.size(); ++i)
        pointers.push_back(values[i] ? bytes[i].constData() : nullptr);
    // With no parameter types given, the server infers them from the statement. The Result owns
    // the answer at once, so it is cleared even when the status check below throws.
    Result result(PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr, pointers.data(),
                               nullptr, nullptr, 0),
                  PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(QStringLiteral("test server: %1: %2").arg(sql, QString::fromUtf8(PQerrorMessage(m_conn))));
    return result;
}

std::vector<std::vector<Value>> RawServerConnection::rows(const Result& result)
{
    // PQgetvalue returns an empty string for NULL as well, so PQgetisnull has to be asked to tell
    // the two apart.
    std::vector<std::vector<Value>> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        std::vector<Value> row;
        for (int c = 0; c < PQnfields(result.get()); ++c)
            row.push_back(
                PQgetisnull(result.get(), r, c)
                    ? Null
                    : Value(TextFromStored(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c))));
        rows.push_back(std::move(row));
    }
    return rows;
}

QString TestServer::stateFolder()
{
    return qEnvironmentVariable("VITACARD_TEST_SERVER");
}

bool TestServer::isRunning()
{
    return !stateFolder().isEmpty() &&
           QFile::exists(QDir(stateFolder()).filePath(QStringLiteral("connection")));
}

QString TestServer::setting(const QString& database)
{
    QString connection = ReadFile(QDir(stateFolder()).filePath(QStringLiteral("connection")));
    if (connection.isEmpty())
        Fail(QStringLiteral("the test server is not running (no %1/connection)").arg(stateFolder()));
    // The stored string names the database postgres; only that part is exchanged, so
    // dbname=postgres becomes dbname=test_41_0_7 and the rest stays as it is.
    return connection.replace(QStringLiteral("dbname=postgres"), QStringLiteral("dbname=") + database);
}

// A line port='5433' gives 5433: the five characters of "port=" are cut and the quotes removed.
// The result is empty when there is no such line or no file.
QString TestServer::port()
{
    const QString server = ReadFile(QDir(stateFolder()).filePath(QStringLiteral("server")));
    for (const QString& line : server.split(u'\n'))
        if (line.startsWith(QLatin1String("port=")))
            return line.mid(5).remove(u'\'');
    return QString();
}

QString TestServer::tlsFolder()
{
    return QDir(stateFolder()).filePath(QStringLiteral("tls"));
}

QString TestServer::script()
{
    return QDir(qEnvironmentVariable("VITACARD_SOURCE_DIR"))
        .filePath(QStringLiteral("tests/server/throwaway_server.sh"));
}

TestServerDatabase::TestServerDatabase()
{
    static QAtomicInt counter;
    // The process id separates test programs running side by side and the counter separates
    // databases within one program, as in test_41_0_7 and test_41_1_93. The random part makes a
    // clash with a leftover database unlikely.
    m_name = QStringLiteral("test_%1_%2_%3")
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter.fetchAndAddRelaxed(1))
                 .arg(QRandomGenerator::global()->generate() % 100000);
    // CREATE DATABASE needs a connection to a database that already exists, and an identifier
    // can't be passed as a parameter, so the name goes into the text.
    RawServerConnection(TestServer::setting(QStringLiteral("postgres")))
        .exec(QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8'").arg(m_name));
}

TestServerDatabase::~TestServerDatabase()
{
    try {
        // FORCE ends sessions still open on the database, which would otherwise make the drop
        // fail. The exception is caught because one leaving a destructor would end the test
        // program.
        RawServerConnection(TestServer::setting(QStringLiteral("postgres")))
            .exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_name));
    } catch (const std::exception&) {
        // A server already gone takes the database with it.
    }
}

// Values are matched to columns by position. A row shorter than the column list is filled up with
// empty strings, not Null, and values beyond the last column are ignored.
void TestServerDatabase::insertRow(const QString& table, const std::vector<Value>& row,
                                   std::optional<qint64> rowid) const
{
    const QStringList& columns = ColumnsOf(table);
    std::vector<Value> values;
    // The trailing underscore is needed because Qt defines slots as a macro.
    QStringList slots_;
    for (int i = 0; i < columns.size(); ++i) {
        values.push_back(i < int(row.size()) ? row[std::size_t(i)] : Value(QString()));
        slots_ << QStringLiteral("$%1").arg(i + 1);
    }
    QString sql =
        QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(table, Quoted(columns), slots_.join(u','));
    // OVERRIDING SYSTEM VALUE lets the caller's number into a column the server normally fills
    // itself. The first arg() call leaves %4 for the second, so rowid 7 with two columns gives
    // VALUES (7, $1,$2).
    if (rowid)
        sql = QStringLiteral("INSERT INTO \"%1\" (rowid, %2) OVERRIDING SYSTEM VALUE VALUES (%4, %3)")
                  .arg(table, Quoted(columns), slots_.join(u','))
                  .arg(*rowid);
    RawServerConnection(setting()).exec(sql, values);
}

std::vector<std::vector<Value>> TestServerDatabase::rows(const QString& table) const
{
    const QStringList& columns = ColumnsOf(table);
    RawServerConnection conn(setting());
    return RawServerConnection::rows(
        conn.exec(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(Quoted(columns), table)));
}

void TestServerDatabase::execute(const QString& sql) const
{
    RawServerConnection(setting()).exec(sql);
}

bool TestServer::runScript(const QStringList& arguments)
{
    QProcess process;
    process.start(script(), arguments);
    // False when the script can't be started, runs longer than two minutes, crashes or exits with
    // a code other than 0.
    return process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Members are initialised in the order the class declares them: the folder must exist before the
// path in it is used, and the path before the start. The variable is switched even if the start
// failed, so callers check started().
OwnTestServer::OwnTestServer()
    : m_state(m_folder.filePath(QStringLiteral("server"))), m_previous(qgetenv("VITACARD_TEST_SERVER")),
      m_started(TestServer::runScript({QStringLiteral("start"), m_state}))
{
    qputenv("VITACARD_TEST_SERVER", m_state.toUtf8());
}

OwnTestServer::~OwnTestServer()
{
    // Runs before m_folder is destroyed, so the server has stopped by the time its files are
    // removed.
    TestServer::runScript({QStringLiteral("stop"), m_state});
    qputenv("VITACARD_TEST_SERVER", m_previous);
}
