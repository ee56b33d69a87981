// What the benchmark programs share: a raw SQLCipher handle opened exactly as the program opens its own,
// the generator of realistic profile records, one generated database per size, and a console reporter
// that prints each operation's figure beside its baseline with the ratio.
#pragma once

#include "data/name_list.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class RecordSet;

namespace Bench {

inline const QString Password = QStringLiteral("DawnletRoz");
// The last record carries a name no other record has, so that finding it scans the whole table.
inline const QString LastName = QStringLiteral("Zebulon Quartermaine-Last");

// A raw handle opened exactly as the program opens its own: same flags, cipher and durability settings.
class RawDatabase
{
public:
    explicit RawDatabase(const QString& path);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    sqlite3* handle() const { return m_db; }
    sqlite3_stmt* prepare(const char* sql) const;
    void exec(const char* sql) const;

private:
    sqlite3* m_db = nullptr;
};

struct Statement
{
    sqlite3_stmt* stmt;
    ~Statement();
};

// A column as text; Null as a null QString.
QString columnText(sqlite3_stmt* stmt, int column);
// The names of the profile records, empty and Null ones left out, read with one SELECT (each made a
// QString from its UTF-8 bytes, as the program makes its list's entries) and sorted independently of the
// program's own sort: each name's ICU sort key (the collation as the program sets it up: the locale's,
// letter case ignored) made once into one buffer, then std::sort of the names by their keys, names with
// the same key by their exact text. The plain way to a sorted name list.
QStringList sortedNamesRaw(const RawDatabase& db);
// That sort alone.
void sortNamesPlain(QStringList& names);
void bindText(sqlite3_stmt* stmt, int slot, const QByteArray& text);

// Rows read raw into one arena: every field's UTF-8 bytes, as SQLite gives them, one after the other in
// one buffer, each found by its end offset (the plain way to hold a table in memory: a few allocations in
// all, not some per row).
class RawRows
{
public:
    RawRows() = default;
    explicit RawRows(std::size_t fields) : m_fields(fields) {}
    // A row added by hand: its fields in column order, then endRow with its rowid.
    void addField(const char* bytes, std::size_t size)
    {
        m_bytes.append(bytes, size);
        m_ends.push_back(m_bytes.size());
    }
    void addNull(int field)
    {
        m_rowNulls |= 1u << field;
        m_ends.push_back(m_bytes.size());
    }
    void endRow(std::int64_t rowid)
    {
        m_rowids.push_back(rowid);
        m_nulls.push_back(m_rowNulls);
        m_rowNulls = 0;
    }

    std::size_t size() const { return m_rowids.size(); }
    std::int64_t rowid(std::size_t row) const { return m_rowids[row]; }
    bool isNull(std::size_t row, int field) const { return (m_nulls[row] >> field) & 1u; }
    std::string_view field(std::size_t row, int field) const
    {
        const std::size_t at = row * m_fields + std::size_t(field);
        const std::size_t begin = at == 0 ? 0 : m_ends[at - 1];
        return std::string_view(m_bytes.data() + begin, m_ends[at] - begin);
    }
    QString text(std::size_t row, int field) const
    {
        const std::string_view bytes = this->field(row, field);
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }

private:
    friend RawRows readRows(sqlite3_stmt* select);
    std::size_t m_fields = 0;
    std::string m_bytes;
    std::vector<std::size_t> m_ends; // of each field, row by row
    std::vector<std::int64_t> m_rowids;
    std::vector<std::uint32_t> m_nulls; // bit f: field f is Null
    std::uint32_t m_rowNulls = 0;       // of the row being added
};
// Every row of `select` (rowid first, then the fields).
RawRows readRows(sqlite3_stmt* select);

// Name, age, address, phone, email, sex, Who.
using Profile = std::array<QString, 7>;

// True with VITACARD_BENCH_DUPLICATES=1: the duplicate-heavy name set (about a third of the names
// distinct at a million records) instead of the mostly distinct one.
bool duplicateHeavyNames();

// Realistic profile records: names made of first names, middle initials and (double) surnames from lists,
// some in other letter case, a few empty. By default a generated family name follows, so that nearly
// every name is distinct; the duplicate-heavy set leaves it out, so that common names occur many times.
class ProfileGenerator
{
public:
    Profile next();

private:
    unsigned pick(std::size_t n) { return unsigned(m_random() % n); }
    std::mt19937 m_random{20240601};
    bool m_duplicateHeavy = duplicateHeavyNames();
};

// The counter in which a paired benchmark reports its baseline's seconds per iteration.
inline const std::string BaselineCounter = "baseline_s";

// A short operation measured in pairs: each iteration runs the program's step, then the baseline's, so
// that both meet the same disk, cache and machine load (an fsync takes what the disk gives at the moment).
// Each step is prepared untimed, then acted timed. The benchmark's (manual) time is the program's; the
// baseline's goes into BaselineCounter. Register it with UseManualTime().
template <class PrepareProgram, class Program, class PrepareBaseline, class Baseline>
void RunPaired(benchmark::State& state, PrepareProgram prepareProgram, Program program,
               PrepareBaseline prepareBaseline, Baseline baseline)
{
    using Clock = std::chrono::steady_clock;
    const auto timed = [](auto& act) {
        const Clock::time_point start = Clock::now();
        act();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double baselineSeconds = 0;
    for (auto _ : state) {
        prepareProgram();
        const double programSeconds = timed(program);
        prepareBaseline();
        baselineSeconds += timed(baseline);
        state.SetIterationTime(programSeconds);
    }
    state.counters[BaselineCounter] = benchmark::Counter(baselineSeconds, benchmark::Counter::kAvgIterations);
}

// A sorted name list as the search window keeps it: the entries sorted by NameOrder.
class SortedNames : public NameListSink
{
public:
    void refill(QStringList entries) override
    {
        m_entries = std::move(entries);
        NameOrder().sort(m_entries);
    }
    qsizetype size() const { return m_entries.size(); }

private:
    QStringList m_entries;
};

// Find of the last record's name (the whole record set scanned), and its plain baseline: a scan of the same
// names held in memory as QStrings, compared case-insensitively.
void RunFind(benchmark::State& state, RecordSet& records);
void RunRawFind(benchmark::State& state, const std::vector<QString>& names);
// The baseline's scan: the place of the first of `names` equal to `sought` without regard to letter case
// (names.size() when none is).
std::size_t ScanNames(const std::vector<QString>& names, const QString& sought);

// Filling the search window's sorted name list from the record set (FillNameList into SortedNames).
void RunFill(benchmark::State& state, RecordSet& records);

// Adding one generated record through the record set per iteration: AddNew, seven SetField, Update.
void RunAdd(benchmark::State& state, RecordSet& records);

// The raw baseline for storing one record: an autocommit INSERT of a generated profile per iteration.
void RunRawInserts(benchmark::State& state, const RawDatabase& db);

// The one account of a program folder made by makeProgramFolder.
inline const QString AccountName = QStringLiteral("bench");
inline const QString AccountPassword = QStringLiteral("bench password");

// A program folder at `folder` as installed, without the executables: the settings file with the
// database password, the pictures, and a database with `count` generated cards and one account
// (AccountName, AccountPassword).
void makeProgramFolder(const QString& folder, int count);

// The folder every generated file of this run lives in; removed at the end of the run.
QString scratchFolder();

// A database with `count` generated profile records (the last one named LastName) at `path`, made in one
// raw transaction. `path` must not exist.
void generateDatabase(const QString& path, int count);

// One database per size in the scratch folder, generated once per run.
QString databaseWith(int count);

// The sum of the UTF-8 bytes of every field of every profile record in the database at `path`.
std::int64_t rawDataBytes(const QString& path);

// A figure of this process's /proc/self/status in KiB (VmRSS, VmHWM: the peak resident size), -1 when
// there is none.
long processStatusKiB(const char* field);
// Forgets the peak so far: from here on VmHWM is the peak since this moment.
void resetPeakMemory();

// The sizes of this run: 1,000 and 100,000 records, and 1,000,000 with VITACARD_BENCH_MILLION=1.
std::vector<int> benchmarkSizes();

// Prints the usual table, then a summary: for each operation and size, the program's time (the median with
// --benchmark_repetitions) beside its baseline's time and the ratio program / baseline (marked when
// above 1.5). A benchmark named
// "<operation>/<side>/<size>" with side `programSide` or `baselineSide` takes part; a paired one
// ("<operation>/<programSide>/<size>" with BaselineCounter) gives both figures.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(std::vector<std::string> operations, std::vector<int> sizes, std::string programSide,
                  std::string baselineSide);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::vector<std::string> m_operations;
    std::vector<int> m_sizes;
    std::string m_programSide;
    std::string m_baselineSide;
    std::map<std::string, double> m_seconds;
};

} // namespace Bench

namespace Bench {

// One benchmark of a program, registered for every size.
struct Benchmark
{
    const char* name;
    std::function<void(benchmark::State&)> function;
    benchmark::TimeUnit unit = benchmark::kMillisecond;
    bool paired = false; // program and baseline in turn, one benchmark that times itself
    int iterations = 0;  // fixed, when each needs an untimed preparation too long to repeat freely
};

void RegisterBenchmarks(const std::vector<Benchmark>& benchmarks, const std::vector<int>& sizes);

} // namespace Bench

// The end of every benchmark program's main(): reads the command line, calls `prepare` (when given: what
// every benchmark needs and only a run should make, such as a server), runs the registered benchmarks with
// `reporter`, and says on stderr why a run failed. Returns main()'s exit code.
int RunBenchmarks(int argc, char** argv, Bench::RatioReporter& reporter,
                  const std::function<void()>& prepare = {});
