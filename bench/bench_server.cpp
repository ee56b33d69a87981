// The data layer on the database server against raw libpq doing the same work, in the same run, over the
// Unix socket of a throwaway server that this program starts (tests/server/throwaway_server.sh) and stops:
// opening (connecting and reading every row), Find of the last name, the search window's sorted name list
// (Ctrl+S), adding one record. At the end a summary prints each figure beside its baseline with the ratio,
// then the peak memory of an opening, each measured in a fresh process: the program's, the raw reads', and
// the file engine's at the same size.
//
// Sizes: 1,000 and 100,000 profile records; VITACARD_BENCH_MILLION=1 adds 1,000,000.
// Usage: bench_server [--memory-only | --no-memory] [benchmark options]
#include "bench_server_support.h"
#include "bench_support.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/name_list.h"
#include "data/postgres_engine.h"
#include "data/record_set.h"

#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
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

ThrowawayServer* TheServer = nullptr;

// A database on the server with `count` generated records (the last one named LastName), its tables made
// by the program, filled raw in one transaction; one per size and run.
QString serverDatabaseWith(int count)
{
    static std::map<int, QString> made;
    if (const auto found = made.find(count); found != made.end())
        return found->second;
    std::fprintf(stderr, "Generating %d profile records on the server...\n", count);
    const QString name = QStringLiteral("bench_%1").arg(count);
    TheServer->createDatabase(name);
    const QString setting = TheServer->setting(name);
    {
        Database db;
        db.setEndProcessHook({});
        db.OpenServerDatabase(setting);
    }
    // What every desktop reads at open: the text of every field.
    std::fprintf(stderr, "%d records: %lld bytes of text\n", count, fillProfiles(setting, count));
    made.emplace(count, setting);
    return setting;
}

// --- Opening: connecting and reading both tables ------------------------------------------------------

// The program's opening, up to the profile records read; the number of records.
int openProgram(const QString& setting)
{
    Database db;
    db.setEndProcessHook({});
    db.OpenServerDatabase(setting);
    return db.ProfileRecords().RecordCount() + db.AccountRecords().RecordCount();
}

// The plain ways for libpq to read a whole table, every one with results in the binary format (no text
// conversion on either side), each row kept in one arena (RawRows: every field's bytes in one buffer).
enum class RawRead
{
    Whole,     // one result holding every row, copied into the arena, then cleared
    SingleRow, // single-row mode: a result for each row, copied and cleared at once
    Fetch,     // a cursor in a transaction, FETCH of FetchRows rows at a time
    Copy       // COPY (SELECT ...) TO STDOUT in the binary format, a message a row
};
constexpr std::array RawReads{RawRead::Whole, RawRead::SingleRow, RawRead::Fetch, RawRead::Copy};
constexpr int FetchRows = 10000;

const char* nameOf(RawRead read)
{
    switch (read) {
    case RawRead::Whole:
        return "whole";
    case RawRead::SingleRow:
        return "single";
    case RawRead::Fetch:
        return "fetch";
    case RawRead::Copy:
        return "copy";
    }
    return "?";
}

struct RawTable
{
    const char* select;
    const char* cursor; // the same rows through a cursor
    const char* copy;
    int fields;
};
const RawTable RawTables[] = {
    {"SELECT rowid, \"Name\", age, address, phone, email, sex, \"Who\" FROM vitacard ORDER BY rowid",
     "DECLARE rows BINARY CURSOR FOR SELECT rowid, \"Name\", age, address, phone, email, sex, \"Who\" "
     "FROM vitacard ORDER BY rowid",
     "COPY (SELECT rowid, \"Name\", age, address, phone, email, sex, \"Who\" FROM vitacard ORDER BY rowid) "
     "TO STDOUT (FORMAT binary)",
     7},
    {"SELECT rowid, \"User\", \"Pass\", \"Question\", \"Answer\" FROM \"Login\" ORDER BY rowid",
     "DECLARE rows BINARY CURSOR FOR SELECT rowid, \"User\", \"Pass\", \"Question\", \"Answer\" FROM "
     "\"Login\" ORDER BY rowid",
     "COPY (SELECT rowid, \"User\", \"Pass\", \"Question\", \"Answer\" FROM \"Login\" ORDER BY rowid) "
     "TO STDOUT (FORMAT binary)",
     4},
};

// Every row of a binary result (rowid first) into the arena.
void keepRows(const PGresult* result, RawRows& rows)
{
    const int fields = PQnfields(result) - 1;
    for (int r = 0; r < PQntuples(result); ++r) {
        for (int f = 0; f < fields; ++f) {
            if (PQgetisnull(result, r, f + 1))
                rows.addNull(f);
            else
                rows.addField(PQgetvalue(result, r, f + 1), std::size_t(PQgetlength(result, r, f + 1)));
        }
        rows.endRow(qFromBigEndian<std::int64_t>(PQgetvalue(result, r, 0)));
    }
}

// One row of COPY's binary format: the number of fields (-1 after the last row), then each field's length
// (-1 for Null) and bytes, all numbers big-endian. False after the last row.
bool keepCopiedRow(const char* data, int size, RawRows& rows)
{
    const char* end = data + size;
    const auto number = [&](auto sample) {
        if (end - data < qsizetype(sizeof(sample)))
            throw DatabaseError(QStringLiteral("COPY gave a short row"));
        const auto value = qFromBigEndian<decltype(sample)>(data);
        data += sizeof(sample);
        return value;
    };
    const std::int16_t fields = number(std::int16_t{});
    if (fields < 0)
        return false;
    if (number(std::int32_t{}) != 8)
        throw DatabaseError(QStringLiteral("COPY gave a row id of an unexpected form"));
    const std::int64_t rowid = number(std::int64_t{});
    for (int f = 0; f + 1 < fields; ++f) {
        const std::int32_t length = number(std::int32_t{});
        if (length < 0) {
            rows.addNull(f);
            continue;
        }
        if (end - data < length)
            throw DatabaseError(QStringLiteral("COPY gave a short field"));
        rows.addField(data, std::size_t(length));
        data += length;
    }
    rows.endRow(rowid);
    return true;
}

RawRows readRaw(const RawConnection& raw, const RawTable& table, RawRead how)
{
    PGconn* conn = raw.handle();
    RawRows rows(std::size_t(table.fields));
    switch (how) {
    case RawRead::Whole: {
        PGresult* result = raw.exec(table.select);
        keepRows(result, rows);
        PQclear(result);
        break;
    }
    case RawRead::SingleRow: {
        if (!PQsendQueryParams(conn, table.select, 0, nullptr, nullptr, nullptr, nullptr, 1) ||
            !PQsetSingleRowMode(conn))
            raw.fail();
        bool failed = false;
        while (PGresult* result = PQgetResult(conn)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE)
                keepRows(result, rows);
            else if (status != PGRES_TUPLES_OK)
                failed = true;
            PQclear(result);
        }
        if (failed)
            raw.fail();
        break;
    }
    case RawRead::Fetch: {
        raw.run("BEGIN");
        raw.run(table.cursor);
        const QByteArray fetch = QByteArrayLiteral("FETCH ") + QByteArray::number(FetchRows) + " FROM rows";
        for (;;) {
            PGresult* result = raw.exec(fetch.constData());
            const int got = PQntuples(result);
            keepRows(result, rows);
            PQclear(result);
            if (got < FetchRows)
                break;
        }
        raw.run("COMMIT");
        break;
    }
    case RawRead::Copy: {
        PGresult* started = PQexec(conn, table.copy);
        const bool copying = PQresultStatus(started) == PGRES_COPY_OUT;
        PQclear(started);
        if (!copying)
            raw.fail();
        // The first message is the format's header: its signature, flags and the length of what follows.
        static constexpr char Signature[] = "PGCOPY\n\377\r\n";
        bool header = true;
        char* data = nullptr;
        int size = 0;
        while ((size = PQgetCopyData(conn, &data, 0)) > 0) {
            const char* p = data;
            int left = size;
            if (header) {
                header = false;
                if (left < 19 || std::memcmp(p, Signature, 11) != 0)
                    throw DatabaseError(QStringLiteral("COPY gave no binary header"));
                const int skip = 19 + int(qFromBigEndian<std::int32_t>(p + 15));
                p += skip;
                left -= skip;
            }
            if (left > 0)
                keepCopiedRow(p, left, rows);
            PQfreemem(data);
        }
        if (size == -2)
            raw.fail();
        bool failed = false;
        while (PGresult* result = PQgetResult(conn)) {
            failed = failed || PQresultStatus(result) != PGRES_COMMAND_OK;
            PQclear(result);
        }
        if (failed)
            raw.fail();
        break;
    }
    }
    return rows;
}

// The raw opening: connecting, both tables read; the number of rows.
std::size_t openRaw(const QString& setting, RawRead how)
{
    const RawConnection raw(setting);
    std::size_t count = 0;
    for (const RawTable& table : RawTables)
        count += readRaw(raw, table, how).size();
    return count;
}

// Program and each raw read in turn, every iteration, so that all meet the same machine load. The
// benchmark's time is the program's; the baseline is the fastest raw read of the run (each one's own time
// in a counter of its name).
void openPaired(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const QString setting = serverDatabaseWith(sizeOf(state));
    const auto timed = [](const auto& act) {
        const Clock::time_point start = Clock::now();
        act();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::map<RawRead, double> seconds;
    for (auto _ : state) {
        int opened = 0;
        state.SetIterationTime(timed([&] { opened = openProgram(setting); }));
        for (const RawRead how : RawReads) {
            std::size_t read = 0;
            seconds[how] += timed([&] { read = openRaw(setting, how); });
            if (read != std::size_t(opened))
                state.SkipWithError("the program and the raw read found different numbers of rows");
        }
    }
    double best = 0;
    for (const auto& [how, total] : seconds) {
        state.counters[std::string(nameOf(how)) + "_s"] =
            benchmark::Counter(total, benchmark::Counter::kAvgIterations);
        if (best == 0 || total < best)
            best = total;
    }
    state.counters[BaselineCounter] = benchmark::Counter(best, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * sizeOf(state));
}

// --- Opening: peak memory, each in a fresh process ----------------------------------------------------

// The child's side: opens as `kind` says (the program on the server, a raw read, or the program on the
// encrypted file at `target`), and prints its resident memory before, the peak, and the resident memory
// while the rows are held.
int openMemoryChild(const QString& kind, const QString& target)
{
    const long before = processStatusKiB("VmRSS");
    const auto report = [&](std::size_t rows) {
        std::printf("%ld %ld %ld %zu\n", before, processStatusKiB("VmHWM"), processStatusKiB("VmRSS"), rows);
        std::fflush(stdout);
        return 0;
    };
    if (kind == QLatin1String("program") || kind == QLatin1String("file")) {
        Database db;
        db.setEndProcessHook({});
        if (kind == QLatin1String("program"))
            db.OpenServerDatabase(target);
        else
            db.OpenDatabase(target, Password);
        return report(std::size_t(db.ProfileRecords().RecordCount() + db.AccountRecords().RecordCount()));
    }
    for (const RawRead how : RawReads) {
        if (kind != QLatin1String(nameOf(how)))
            continue;
        const RawConnection raw(target);
        std::vector<RawRows> tables;
        std::size_t rows = 0;
        for (const RawTable& table : RawTables)
            rows += tables.emplace_back(readRaw(raw, table, how)).size();
        return report(rows);
    }
    return 2;
}

struct Peak
{
    long before = 0, peak = 0, held = 0;
    long growth() const { return peak - before; }
};

std::optional<Peak> measureOpen(const QString& kind, const QString& target, int count)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--open-memory"), kind, target});
    child.waitForFinished(-1);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || figures.size() != 4 ||
        figures[3].toLongLong() != count)
        return std::nullopt;
    return Peak{figures[0].toLong(), figures[1].toLong(), figures[2].toLong()};
}

void reportOpenMemory(const std::vector<int>& sizes)
{
    std::printf("\nOpening, memory (resident KiB), each in a fresh process: the peak, and in brackets its "
                "growth over the\nprocess before the opening. The program on the server and on the encrypted "
                "file (the same records),\nand the raw reads of the server; program / file compares the "
                "growths.\n");
    std::printf("%9s %19s %19s %8s", "records", "program (server)", "program (file)", "ratio");
    for (const RawRead how : RawReads)
        std::printf(" %19s", (std::string("raw ") + nameOf(how)).c_str());
    std::printf("\n");
    const auto cell = [](const std::optional<Peak>& peak) {
        if (peak)
            std::printf(" %8ld (%8ld)", peak->peak, peak->growth());
        else
            std::printf(" %19s", "failed");
    };
    for (const int size : sizes) {
        const QString setting = serverDatabaseWith(size);
        // Records and accounts: the raw reads count both tables' rows, as the program does.
        const std::optional<Peak> program = measureOpen(QStringLiteral("program"), setting, size);
        const std::optional<Peak> file = measureOpen(QStringLiteral("file"), databaseWith(size), size);
        std::printf("%9d", size);
        cell(program);
        cell(file);
        if (program && file)
            std::printf(" %8.2f", double(program->growth()) / double(std::max(1L, file->growth())));
        else
            std::printf(" %8s", "-");
        for (const RawRead how : RawReads)
            cell(measureOpen(QLatin1String(nameOf(how)), setting, size));
        std::printf("\n");
        std::fflush(stdout);
    }
}

// --- Find of the last name vs a scan of the names in memory ------------------------------------------

void findLayer(benchmark::State& state)
{
    const std::unique_ptr<PostgresEngine> engine = PostgresEngine::connect(serverDatabaseWith(sizeOf(state)));
    RecordSet records(*engine, QStringLiteral("vitacard"), ProfileFields::All, ProfileFields::FoundBy);
    RunFind(state, records);
}

void findRaw(benchmark::State& state)
{
    const RawConnection raw(serverDatabaseWith(sizeOf(state)));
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
    const std::unique_ptr<PostgresEngine> engine = PostgresEngine::connect(serverDatabaseWith(sizeOf(state)));
    RecordSet records(*engine, QStringLiteral("vitacard"), ProfileFields::All, ProfileFields::FoundBy);
    RunFill(state, records);
}

void ctrlSRaw(benchmark::State& state)
{
    // The plain way: ask the server for the names, sort them by the same collation keys.
    const RawConnection raw(serverDatabaseWith(sizeOf(state)));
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
    const std::unique_ptr<PostgresEngine> engine = PostgresEngine::connect(serverDatabaseWith(sizeOf(state)));
    RecordSet records(*engine, QStringLiteral("vitacard"), ProfileFields::All, ProfileFields::FoundBy);
    RunAdd(state, records);
}

void addRaw(benchmark::State& state)
{
    const RawConnection raw(serverDatabaseWith(sizeOf(state)));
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
    if (argc == 4 && std::strcmp(argv[1], "--open-memory") == 0) {
        try {
            return openMemoryChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const DatabaseError& error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
            return 1;
        }
    }
    bool timing = true, memory = true;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-only") == 0)
            timing = false;
        else if (std::strcmp(argv[i], "--no-memory") == 0)
            memory = false;
        else
            arguments.push_back(argv[i]);
    }
    int count = int(arguments.size());
    arguments.push_back(nullptr);

    const std::vector<int> sizes = benchmarkSizes();
    std::optional<ThrowawayServer> server;
    if (!timing) {
        try {
            TheServer = &server.emplace();
            reportOpenMemory(sizes);
        } catch (const DatabaseError& error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
            return 1;
        }
        return 0;
    }
    RegisterBenchmarks(
        {
            {"open/layer", openPaired, benchmark::kMillisecond, true},
            {"find/layer", findLayer},
            {"find/raw", findRaw},
            {"ctrl_s/layer", ctrlSLayer},
            {"ctrl_s/raw", ctrlSRaw},
            {"add/layer", addLayer, benchmark::kMicrosecond},
            {"add/raw", addRaw, benchmark::kMicrosecond},
        },
        sizes);
    RatioReporter reporter({"open", "find", "ctrl_s", "add"}, sizes, "layer", "raw");
    const int result =
        RunBenchmarks(count, arguments.data(), reporter, [&] { TheServer = &server.emplace(); });
    if (result != 0 || !memory || !TheServer)
        return result;
    try {
        reportOpenMemory(sizes);
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
