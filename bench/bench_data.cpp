// The data layer against raw SQLCipher, on one generated database per size, measured in the same run:
// opening the profile record set, Find of the last name, adding one record, filling a sorted name list.
// At the end a summary prints each layer figure beside its raw baseline with the ratio layer / raw.
//
// Sizes: 1,000 and 100,000 profile records; VITACARD_BENCH_MILLION=1 adds 1,000,000.
#include "data/connection.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/name_list.h"
#include "data/record_set.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <random>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const QString Password = QStringLiteral("DawnletRoz");
// The last record carries a name no other record has, so that finding it scans the whole table.
const QString LastName = QStringLiteral("Zebulon Quartermaine-Last");

// A raw handle opened exactly as the program opens its own: same flags, cipher and durability settings.
class RawDatabase
{
public:
    explicit RawDatabase(const QString& path)
    {
        const QByteArray name = path.toUtf8();
        if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK)
            throw DatabaseError(QStringLiteral("cannot open ") + path);
        ApplyCipherSettings(m_db, Password);
        ApplyDurabilitySettings(m_db);
    }
    ~RawDatabase() { sqlite3_close_v2(m_db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    sqlite3_stmt* prepare(const char* sql) const
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return stmt;
    }
    void exec(const char* sql) const
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

private:
    sqlite3* m_db = nullptr;
};

struct Statement
{
    sqlite3_stmt* stmt;
    ~Statement() { sqlite3_finalize(stmt); }
};

QString columnText(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

void bindText(sqlite3_stmt* stmt, int slot, const QByteArray& text)
{
    sqlite3_bind_text(stmt, slot, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

using Profile = std::array<QString, 7>;

// Realistic profile records: names from first and last name lists (so many names occur more than once),
// some of them in other letter case, a few empty.
class ProfileGenerator
{
public:
    Profile next()
    {
        static const char* const first[] = {
            "James",  "Mary",      "Robert",  "Patricia", "John",     "Jennifer", "Michael", "Linda",
            "David",  "Elizabeth", "William", "Barbara",  "Richard",  "Susan",    "Joseph",  "Jessica",
            "Thomas", "Sarah",     "Charles", "Karen",    "Mohammed", "Fatima",   "Wei",     "Li",
            "Yuki",   "Hiroshi",   "Olga",    "Dmitri",   "Élodie",   "Søren",    "Zoë",     "José",
            "Ana",    "Chloé",     "Björn",   "Ingrid",   "Aoife",    "Siobhán",  "Kwame",   "Amara",
            "Priya",  "Arjun",     "Lucía",   "Mateo",    "Noah",     "Emma",     "Liam",    "Olivia",
            "Ava",    "Lucas"};
        static const char* const last[] = {
            "Smith",     "Johnson",  "Williams",  "Brown",   "Jones",    "Garcia",   "Miller",    "Davis",
            "Rodriguez", "Martinez", "Hernández", "Lopez",   "Gonzalez", "Wilson",   "Anderson",  "Thomas",
            "Taylor",    "Moore",    "Jackson",   "Martin",  "Lee",      "Pérez",    "Thompson",  "White",
            "Harris",    "Sánchez",  "Clark",     "Ramirez", "Lewis",    "Robinson", "Walker",    "Young",
            "Allen",     "King",     "Wright",    "Scott",   "Müller",   "Schmidt",  "Øvergaard", "Nguyen",
            "Kim",       "Chen",     "O'Brien",   "O'Neill", "Kowalski", "Novák",    "Ivanov",    "Tanaka",
            "Suzuki",    "Okafor"};
        const QString firstName = QString::fromUtf8(first[pick(std::size(first))]);
        const QString lastName = QString::fromUtf8(last[pick(std::size(last))]);
        QString name = firstName + QLatin1Char(' ') + lastName;
        const unsigned variant = pick(1000);
        if (variant < 30)
            name = name.toUpper();
        else if (variant < 60)
            name = name.toLower();
        else if (variant < 62)
            name.clear();
        const int number = int(pick(300)) + 1;
        return {name,
                QString::number(18 + pick(70)),
                QStringLiteral("%1 %2 Road\n%3").arg(number).arg(lastName, firstName + QStringLiteral("ton")),
                QStringLiteral("555 %1 %2").arg(pick(10000), 4, 10, QLatin1Char('0')).arg(pick(10000)),
                (firstName + QLatin1Char('.') + lastName).toLower() + QStringLiteral("@example.org"),
                pick(2) ? QStringLiteral("Female") : QStringLiteral("Male"),
                pick(3) ? QStringLiteral("admin") : QStringLiteral("clerk")};
    }

private:
    unsigned pick(std::size_t n) { return unsigned(m_random() % n); }
    std::mt19937 m_random{20240601};
};

QTemporaryDir& scratchFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// One database per size, generated once per run in a single raw transaction.
QString databaseWith(int count)
{
    static std::map<int, QString> generated;
    if (const auto found = generated.find(count); found != generated.end())
        return found->second;

    const QString path = QDir(scratchFolder().path()).filePath(QStringLiteral("profiles-%1.db").arg(count));
    std::fprintf(stderr, "Generating %d profile records...\n", count);
    Connection::create(path, Password);
    {
        RawDatabase db(path);
        db.exec("BEGIN");
        Statement insert{db.prepare("INSERT INTO vitacard (Name, age, address, phone, email, sex, Who) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)")};
        ProfileGenerator generator;
        for (int i = 0; i < count; ++i) {
            Profile profile = generator.next();
            if (i == count - 1)
                profile[0] = LastName;
            for (int f = 0; f < 7; ++f)
                bindText(insert.stmt, f + 1, profile[f].toUtf8());
            if (sqlite3_step(insert.stmt) != SQLITE_DONE)
                throw DatabaseError(QStringLiteral("generating the records failed"));
            sqlite3_reset(insert.stmt);
        }
        db.exec("COMMIT");
    }
    generated.emplace(count, path);
    return path;
}

int sizeOf(const benchmark::State& state)
{
    return int(state.range(0));
}

// --- Opening the profile record set vs reading every row into memory -----------------------------------

void openLayer(benchmark::State& state)
{
    Connection connection = Connection::open(databaseWith(sizeOf(state)), Password);
    for (auto _ : state) {
        RecordSet records(connection.handle(), QStringLiteral("vitacard"), ProfileFields::All);
        benchmark::DoNotOptimize(records.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * sizeOf(state));
}

struct RawProfile
{
    std::int64_t rowid;
    Profile fields;
};

void openRaw(benchmark::State& state)
{
    RawDatabase db(databaseWith(sizeOf(state)));
    Statement select{db.prepare("SELECT rowid, Name, age, address, phone, email, sex, Who FROM vitacard")};
    for (auto _ : state) {
        std::vector<RawProfile> rows;
        while (sqlite3_step(select.stmt) == SQLITE_ROW) {
            RawProfile row{sqlite3_column_int64(select.stmt, 0), {}};
            for (int f = 0; f < 7; ++f)
                row.fields[f] = columnText(select.stmt, f + 1);
            rows.push_back(std::move(row));
        }
        sqlite3_reset(select.stmt);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * sizeOf(state));
}

// --- Find of the last name vs a full-scan SELECT ------------------------------------------------------

void findLayer(benchmark::State& state)
{
    Connection connection = Connection::open(databaseWith(sizeOf(state)), Password);
    RecordSet records(connection.handle(), QStringLiteral("vitacard"), ProfileFields::All);
    const QString sought = LastName.toLower();
    for (auto _ : state) {
        records.MoveFirst();
        records.Find(QStringLiteral("name"), sought);
        benchmark::DoNotOptimize(records.AtEOF());
    }
    if (records.AtEOF())
        state.SkipWithError("the last name was not found");
}

void findRaw(benchmark::State& state)
{
    RawDatabase db(databaseWith(sizeOf(state)));
    Statement select{db.prepare("SELECT rowid, * FROM vitacard WHERE Name = ? COLLATE NOCASE")};
    const QByteArray sought = LastName.toLower().toUtf8();
    int found = 0;
    for (auto _ : state) {
        bindText(select.stmt, 1, sought);
        found = 0;
        while (sqlite3_step(select.stmt) == SQLITE_ROW)
            ++found;
        sqlite3_reset(select.stmt);
    }
    if (found != 1)
        state.SkipWithError("the last name was not found");
}

// --- Filling a sorted name list vs reading the names and sorting them ---------------------------------

class SortedNames : public NameListSink
{
public:
    void clear() override { m_entries.clear(); }
    void setEntries(QStringList entries) override
    {
        m_entries = std::move(entries);
        SortNames(m_entries);
    }
    qsizetype size() const { return m_entries.size(); }

private:
    QStringList m_entries;
};

void fillLayer(benchmark::State& state)
{
    Connection connection = Connection::open(databaseWith(sizeOf(state)), Password);
    RecordSet records(connection.handle(), QStringLiteral("vitacard"), ProfileFields::All);
    SortedNames list;
    for (auto _ : state) {
        FillNameList(records, QStringLiteral("Name"), QStringLiteral("name"), list);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * sizeOf(state));
}

void fillRaw(benchmark::State& state)
{
    RawDatabase db(databaseWith(sizeOf(state)));
    Statement select{db.prepare("SELECT Name FROM vitacard")};
    for (auto _ : state) {
        QStringList names;
        while (sqlite3_step(select.stmt) == SQLITE_ROW) {
            if (sqlite3_column_type(select.stmt, 0) != SQLITE_NULL &&
                sqlite3_column_bytes(select.stmt, 0) > 0)
                names.append(columnText(select.stmt, 0));
        }
        sqlite3_reset(select.stmt);
        SortNames(names);
        benchmark::DoNotOptimize(names.size());
    }
    state.SetItemsProcessed(state.iterations() * sizeOf(state));
}

// --- Adding one record vs an autocommit INSERT ---------------------------------------------------------
// These run last: they grow the table.

void addLayer(benchmark::State& state)
{
    Connection connection = Connection::open(databaseWith(sizeOf(state)), Password);
    RecordSet records(connection.handle(), QStringLiteral("vitacard"), ProfileFields::All);
    ProfileGenerator generator;
    for (auto _ : state) {
        state.PauseTiming();
        const Profile profile = generator.next();
        state.ResumeTiming();
        records.AddNew();
        for (int f = 0; f < 7; ++f)
            records.SetField(ProfileFields::All[f], profile[f]);
        records.Update();
    }
}

void addRaw(benchmark::State& state)
{
    RawDatabase db(databaseWith(sizeOf(state)));
    Statement insert{db.prepare("INSERT INTO vitacard (Name, age, address, phone, email, sex, Who) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)")};
    ProfileGenerator generator;
    for (auto _ : state) {
        state.PauseTiming();
        const Profile profile = generator.next();
        state.ResumeTiming();
        for (int f = 0; f < 7; ++f)
            bindText(insert.stmt, f + 1, profile[f].toUtf8());
        if (sqlite3_step(insert.stmt) != SQLITE_DONE)
            state.SkipWithError("the insert failed");
        sqlite3_reset(insert.stmt);
    }
}

// Prints the usual table, then each operation's layer time beside its raw baseline.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_seconds[run.run_name.function_name + '/' + run.run_name.args] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-8s %10s %14s %14s %8s\n", "", "records", "layer (ms)", "raw (ms)", "ratio");
        for (const char* operation : {"open", "find", "fill", "add"}) {
            for (const int size : m_sizes) {
                const auto layer = m_seconds.find(runName(operation, "layer", size));
                const auto raw = m_seconds.find(runName(operation, "raw", size));
                if (layer == m_seconds.end() || raw == m_seconds.end())
                    continue;
                const double ratio = layer->second / raw->second;
                std::printf("%-8s %10d %14.3f %14.3f %8.2f%s\n", operation, size, layer->second * 1e3,
                            raw->second * 1e3, ratio, ratio > 1.5 ? "  above 1.5" : "");
            }
        }
        std::fflush(stdout);
    }

    std::vector<int> m_sizes;

private:
    static std::string runName(const char* operation, const char* side, int size)
    {
        char name[64];
        std::snprintf(name, sizeof name, "%s/%s/%d", operation, side, size);
        return name;
    }

    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes = {1000, 100000};
    if (qEnvironmentVariableIntValue("VITACARD_BENCH_MILLION") == 1)
        sizes.push_back(1000000);

    const struct
    {
        const char* name;
        void (*function)(benchmark::State&);
        benchmark::TimeUnit unit;
    } benchmarks[] = {
        {"open/layer", openLayer, benchmark::kMillisecond}, {"open/raw", openRaw, benchmark::kMillisecond},
        {"find/layer", findLayer, benchmark::kMillisecond}, {"find/raw", findRaw, benchmark::kMillisecond},
        {"fill/layer", fillLayer, benchmark::kMillisecond}, {"fill/raw", fillRaw, benchmark::kMillisecond},
        {"add/layer", addLayer, benchmark::kMicrosecond},   {"add/raw", addRaw, benchmark::kMicrosecond},
    };
    for (const auto& entry : benchmarks) {
        benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(entry.name, entry.function);
        registered->Unit(entry.unit)->UseRealTime();
        for (const int size : sizes)
            registered->Arg(size);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    reporter.m_sizes = sizes;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
