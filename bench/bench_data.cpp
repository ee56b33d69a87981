// The data layer against raw SQLCipher, on one generated database per size, measured in the same run:
// opening the profile record set, Find of the last name, adding one record, filling a sorted name list.
// At the end a summary prints each layer figure beside its raw baseline with the ratio layer / raw.
//
// Sizes: 1,000 and 100,000 profile records; VITACARD_BENCH_MILLION=1 adds 1,000,000.
#include "bench_support.h"
#include "data/connection.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/name_list.h"
#include "data/record_set.h"
#include "data/sqlcipher_engine.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Bench;

int sizeOf(const benchmark::State& state)
{
    return int(state.range(0));
}

// --- Opening the profile record set vs reading every row into memory, keeping the bytes
// -----------------------------------

void openLayer(benchmark::State& state)
{
    Connection connection = Connection::open(databaseWith(sizeOf(state)), Password);
    for (auto _ : state) {
        SqlCipherEngine engine(connection.handle());
        RecordSet records(engine, QStringLiteral("vitacard"), ProfileFields::All, ProfileFields::FoundBy);
        benchmark::DoNotOptimize(records.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * sizeOf(state));
}

void openRaw(benchmark::State& state)
{
    RawDatabase db(databaseWith(sizeOf(state)));
    Statement select{db.prepare("SELECT rowid, Name, age, address, phone, email, sex, Who FROM vitacard")};
    for (auto _ : state)
        benchmark::DoNotOptimize(readRows(select.stmt).size());
    state.SetItemsProcessed(state.iterations() * sizeOf(state));
}

// --- Find of the last name vs a scan of the names in memory, in pairs
// ----------------------------------------------
// `find` repeats the Find on one record set; `find_first` is each time the first Find on a record set opened
// for it (untimed; as the program opens it, which makes the index of the name with the snapshot, a cost
// that `open` measures).

void findPairedOn(benchmark::State& state, bool first)
{
    Connection connection = Connection::open(databaseWith(sizeOf(state)), Password);
    SqlCipherEngine engine(connection.handle());
    std::optional<RecordSet> opened;
    opened.emplace(engine, QStringLiteral("vitacard"), ProfileFields::All, ProfileFields::FoundBy);
    // The baseline: a plain scan of the same names in memory, compared as Find compares them.
    RawDatabase db(databaseWith(sizeOf(state)));
    Statement select{db.prepare("SELECT Name FROM vitacard")};
    std::vector<QString> names;
    while (sqlite3_step(select.stmt) == SQLITE_ROW)
        names.push_back(columnText(select.stmt, 0));
    const QString sought = LastName.toLower();
    std::size_t found = names.size();
    bool unsearched = true; // the record set opened above, for the first iteration
    RunPaired(
        state,
        [&] {
            if (first && !unsearched) {
                opened.reset();
                opened.emplace(engine, QStringLiteral("vitacard"), ProfileFields::All,
                               ProfileFields::FoundBy);
            }
            unsearched = false;
        },
        [&] {
            opened->MoveFirst();
            opened->Find(QStringLiteral("name"), sought);
            benchmark::DoNotOptimize(opened->AtEOF());
        },
        [] {},
        [&] {
            found = ScanNames(names, sought);
            benchmark::DoNotOptimize(found);
        });
    if (opened->AtEOF() || found != names.size() - 1)
        state.SkipWithError("the last name was not found");
}

// Each iteration of find_first opens the record set again first (more than a second at a million records).
constexpr int FirstFindIterations = 10;

void findPaired(benchmark::State& state)
{
    findPairedOn(state, false);
}

void findFirstPaired(benchmark::State& state)
{
    findPairedOn(state, true);
}

// --- Filling a sorted name list vs reading the names and sorting them, in pairs ------------------------

void fillPaired(benchmark::State& state)
{
    Connection connection = Connection::open(databaseWith(sizeOf(state)), Password);
    SqlCipherEngine engine(connection.handle());
    RecordSet records(engine, QStringLiteral("vitacard"), ProfileFields::All, ProfileFields::FoundBy);
    RawDatabase db(databaseWith(sizeOf(state)));
    SortedNames list;
    qsizetype raw = 0;
    RunPaired(
        state, [] {},
        [&] {
            FillNameList(records, QStringLiteral("Name"), QStringLiteral("name"), list);
            benchmark::DoNotOptimize(list.size());
        },
        [] {}, [&] { raw = sortedNamesRaw(db).size(); });
    if (raw != list.size())
        state.SkipWithError("the lists differ in length");
}

// --- Adding one record vs an autocommit INSERT, in pairs -------------------------------------------
// This runs last: it grows the table.

void addPaired(benchmark::State& state)
{
    Connection connection = Connection::open(databaseWith(sizeOf(state)), Password);
    SqlCipherEngine engine(connection.handle());
    RecordSet records(engine, QStringLiteral("vitacard"), ProfileFields::All, ProfileFields::FoundBy);
    RawDatabase db(databaseWith(sizeOf(state)));
    Statement insert{db.prepare("INSERT INTO vitacard (Name, age, address, phone, email, sex, Who) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)")};
    ProfileGenerator generator;
    Profile profile;
    bool inserted = true;
    RunPaired(
        state, [&] { profile = generator.next(); },
        [&] {
            records.AddNew();
            for (int f = 0; f < 7; ++f)
                records.SetField(ProfileFields::All[f], profile[f]);
            records.Update();
        },
        [&] { profile = generator.next(); },
        [&] {
            for (int f = 0; f < 7; ++f)
                bindText(insert.stmt, f + 1, profile[f].toUtf8());
            inserted = inserted && sqlite3_step(insert.stmt) == SQLITE_DONE;
            sqlite3_reset(insert.stmt);
        });
    if (!inserted)
        state.SkipWithError("the insert failed");
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes = benchmarkSizes();

    RegisterBenchmarks(
        {
            {"open/layer", openLayer},
            {"open/raw", openRaw},
            {"find/layer", findPaired, benchmark::kMillisecond, true},
            {"find_first/layer", findFirstPaired, benchmark::kMillisecond, true, FirstFindIterations},
            {"fill/layer", fillPaired, benchmark::kMillisecond, true},
            {"add/layer", addPaired, benchmark::kMicrosecond, true},
        },
        sizes);
    RatioReporter reporter({"open", "find", "find_first", "fill", "add"}, sizes, "layer", "raw");
    return RunBenchmarks(argc, argv, reporter);
}
