// The data layer on the database server against raw libpq doing the same work, in the same run, over the
// Unix socket of a throwaway server that this program starts (tests/server/throwaway_server.sh) and stops:
// opening (connecting and reading every row), Find of the last name, the search window's sorted name list
// (Ctrl+S), adding one record. At the end a summary prints each figure beside its baseline with the ratio.
//
// Sizes: 1,000 and 100,000 profile records; VITACARD_BENCH_MILLION=1 adds 1,000,000.
#include "bench_support.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/name_list.h"
#include "data/postgres_engine.h"
#include "data/record_set.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Bench;

int sizeOf(const benchmark::State& state)
{
    return int(state.range(0));
}

// The throwaway server of this run.
class Server
{
public:
    Server()
    {
        if (!run(QStringLiteral("start")))
            throw DatabaseError(QStringLiteral("the throwaway server did not start"));
        QFile file(QDir(m_state).filePath(QStringLiteral("connection")));
        file.open(QIODevice::ReadOnly);
        m_setting = QString::fromUtf8(file.readAll()).trimmed();
    }
    ~Server() { run(QStringLiteral("stop")); }

    QString setting(const QString& database) const
    {
        return QString(m_setting).replace(QStringLiteral("dbname=postgres"),
                                          QStringLiteral("dbname=") + database);
    }

private:
    bool run(const QString& command) const
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral(VITACARD_SOURCE_DIR "/tests/server/throwaway_server.sh"),
                     {command, m_state});
        return script.waitForFinished(120'000) && script.exitCode() == 0;
    }

    QTemporaryDir m_folder;
    QString m_state = m_folder.filePath(QStringLiteral("server"));
    QString m_setting;
};

Server* TheServer = nullptr;

class Raw
{
public:
    explicit Raw(const QString& setting) : m_conn(PQconnectdb(setting.toUtf8().constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw DatabaseError(QString::fromUtf8(PQerrorMessage(m_conn)));
    }
    ~Raw() { PQfinish(m_conn); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    // One statement with text parameters, the result in the binary format, as the program asks for it.
    PGresult* exec(const char* sql, const std::vector<QByteArray>& values = {}, int resultFormat = 1) const
    {
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        for (const QByteArray& value : values) {
            pointers.push_back(value.constData());
            lengths.push_back(int(value.size()));
        }
        PGresult* result = PQexecParams(m_conn, sql, int(values.size()), nullptr, pointers.data(),
                                        lengths.data(), nullptr, resultFormat);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const QString message = QString::fromUtf8(PQerrorMessage(m_conn));
            PQclear(result);
            throw DatabaseError(message);
        }
        return result;
    }

private:
    PGconn* m_conn;
};

// A database on the server with `count` generated records (the last one named LastName), its tables made
// by the program, filled raw in one transaction; one per size and run.
QString databaseWith(int count)
{
    static std::map<int, QString> made;
    if (const auto found = made.find(count); found != made.end())
        return found->second;
    std::fprintf(stderr, "Generating %d profile records on the server...\n", count);
    const QString name = QStringLiteral("bench_%1").arg(count);
    PQclear(Raw(TheServer->setting(QStringLiteral("postgres")))
                .exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8'").arg(name).toUtf8().constData()));
    const QString setting = TheServer->setting(name);
    {
        Database db;
        db.setEndProcessHook({});
        db.OpenServerDatabase(setting);
    }
    Raw raw(setting);
    PQclear(raw.exec("BEGIN"));
    ProfileGenerator generator;
    constexpr int Batch = 500;
    for (int done = 0; done < count; done += Batch) {
        QStringList rows;
        std::vector<QByteArray> values;
        for (int i = done; i < std::min(count, done + Batch); ++i) {
            Profile profile = generator.next();
            if (i == count - 1)
                profile[0] = LastName;
            QStringList slots_;
            for (int f = 0; f < 7; ++f) {
                values.push_back(profile[f].toUtf8());
                slots_ << QStringLiteral("$%1").arg(values.size());
            }
            rows << QLatin1Char('(') + slots_.join(u',') + QLatin1Char(')');
        }
        const QByteArray sql =
            ("INSERT INTO vitacard (\"Name\", age, address, phone, email, sex, \"Who\") VALUES " +
             rows.join(u','))
                .toUtf8();
        PQclear(raw.exec(sql.constData(), values));
    }
    PQclear(raw.exec("COMMIT"));
    PQclear(raw.exec("VACUUM ANALYZE vitacard"));
    // What every desktop reads at open: the text of every field.
    PGresult* size =
        raw.exec("SELECT sum(octet_length(\"Name\") + octet_length(age) + octet_length(address) + "
                 "octet_length(phone) + octet_length(email) + octet_length(sex) + "
                 "octet_length(\"Who\"))::text FROM vitacard",
                 {}, 0);
    std::fprintf(stderr, "%d records: %s bytes of text\n", count, PQgetvalue(size, 0, 0));
    PQclear(size);
    made.emplace(count, setting);
    return setting;
}

// --- Opening: connecting and reading both tables ------------------------------------------------------

void openLayer(benchmark::State& state)
{
    const QString setting = databaseWith(sizeOf(state));
    for (auto _ : state) {
        Database db;
        db.setEndProcessHook({});
        db.OpenServerDatabase(setting);
        benchmark::DoNotOptimize(db.ProfileRecords().RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * sizeOf(state));
}

// A row of a binary result, its fields' bytes kept.
struct RawRow
{
    std::int64_t rowid;
    std::vector<std::string> fields;
    std::uint32_t nulls; // bit f: field f is Null
};

// Every row of a binary result kept as its bytes, as the program keeps them.
std::vector<RawRow> keepRows(const PGresult* result)
{
    const int fields = PQnfields(result) - 1;
    std::vector<RawRow> rows;
    rows.reserve(std::size_t(PQntuples(result)));
    for (int r = 0; r < PQntuples(result); ++r) {
        RawRow row{qFromBigEndian<std::int64_t>(PQgetvalue(result, r, 0)),
                   std::vector<std::string>(std::size_t(fields)), 0};
        for (int f = 0; f < fields; ++f) {
            if (PQgetisnull(result, r, f + 1))
                row.nulls |= 1u << f;
            else
                row.fields[std::size_t(f)].assign(PQgetvalue(result, r, f + 1),
                                                  std::size_t(PQgetlength(result, r, f + 1)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void openRaw(benchmark::State& state)
{
    const QString setting = databaseWith(sizeOf(state));
    for (auto _ : state) {
        Raw raw(setting);
        PGresult* profiles = raw.exec(
            "SELECT rowid, \"Name\", age, address, phone, email, sex, \"Who\" FROM vitacard ORDER BY rowid");
        std::vector<RawRow> rows = keepRows(profiles);
        PQclear(profiles);
        PGresult* accounts = raw.exec(
            "SELECT rowid, \"User\", \"Pass\", \"Question\", \"Answer\" FROM \"Login\" ORDER BY rowid");
        const std::vector<RawRow> logins = keepRows(accounts);
        PQclear(accounts);
        benchmark::DoNotOptimize(rows.size() + logins.size());
    }
    state.SetItemsProcessed(state.iterations() * sizeOf(state));
}

// --- Find of the last name vs a scan of the names in memory ------------------------------------------

void findLayer(benchmark::State& state)
{
    const std::unique_ptr<PostgresEngine> engine = PostgresEngine::connect(databaseWith(sizeOf(state)));
    RecordSet records(*engine, QStringLiteral("vitacard"), ProfileFields::All, ProfileFields::FoundBy);
    RunFind(state, records);
}

void findRaw(benchmark::State& state)
{
    Raw raw(databaseWith(sizeOf(state)));
    PGresult* result = raw.exec("SELECT \"Name\" FROM vitacard ORDER BY rowid");
    std::vector<QString> names;
    for (int r = 0; r < PQntuples(result); ++r)
        names.push_back(QString::fromUtf8(PQgetvalue(result, r, 0), PQgetlength(result, r, 0)));
    PQclear(result);
    RunRawFind(state, names);
}

// --- Ctrl+S: the search window's sorted name list ------------------------------------------------------

void ctrlSLayer(benchmark::State& state)
{
    const std::unique_ptr<PostgresEngine> engine = PostgresEngine::connect(databaseWith(sizeOf(state)));
    RecordSet records(*engine, QStringLiteral("vitacard"), ProfileFields::All, ProfileFields::FoundBy);
    RunFill(state, records);
}

void ctrlSRaw(benchmark::State& state)
{
    // The plain way: ask the server for the names, sort them by the same collation keys.
    Raw raw(databaseWith(sizeOf(state)));
    for (auto _ : state) {
        PGresult* result = raw.exec("SELECT \"Name\" FROM vitacard WHERE \"Name\" <> ''");
        QStringList names;
        names.reserve(PQntuples(result));
        for (int r = 0; r < PQntuples(result); ++r)
            names.append(QString::fromUtf8(PQgetvalue(result, r, 0), PQgetlength(result, r, 0)));
        PQclear(result);
        sortNamesPlain(names);
        benchmark::DoNotOptimize(names.size());
    }
    state.SetItemsProcessed(state.iterations() * sizeOf(state));
}

// --- Adding one record vs an INSERT with bound values (these run last: they grow the table) -----------

void addLayer(benchmark::State& state)
{
    const std::unique_ptr<PostgresEngine> engine = PostgresEngine::connect(databaseWith(sizeOf(state)));
    RecordSet records(*engine, QStringLiteral("vitacard"), ProfileFields::All, ProfileFields::FoundBy);
    RunAdd(state, records);
}

void addRaw(benchmark::State& state)
{
    Raw raw(databaseWith(sizeOf(state)));
    ProfileGenerator generator;
    for (auto _ : state) {
        state.PauseTiming();
        const Profile profile = generator.next();
        std::vector<QByteArray> values;
        state.ResumeTiming();
        for (const QString& field : profile)
            values.push_back(field.toUtf8());
        PQclear(raw.exec("INSERT INTO vitacard (\"Name\", age, address, phone, email, sex, \"Who\") "
                         "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING rowid",
                         values));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes = benchmarkSizes();
    RegisterBenchmarks(
        {
            {"open/layer", openLayer},
            {"open/raw", openRaw},
            {"find/layer", findLayer},
            {"find/raw", findRaw},
            {"ctrl_s/layer", ctrlSLayer},
            {"ctrl_s/raw", ctrlSRaw},
            {"add/layer", addLayer, benchmark::kMicrosecond},
            {"add/raw", addRaw, benchmark::kMicrosecond},
        },
        sizes);
    RatioReporter reporter({"open", "find", "ctrl_s", "add"}, sizes, "layer", "raw");
    std::optional<Server> server;
    return RunBenchmarks(argc, argv, reporter, [&] { TheServer = &server.emplace(); });
}
