/*
 * Makes the test data, the plain SQLite side of the comparisons and the report that sets the two
 * sides against each other. ProfileGenerator supplies the records that generateDatabase writes
 * through a RawDatabase, and databaseWith keeps one such file per record count for the process.
 * RegisterBenchmarks gives the timed functions their sizes, and RunBenchmarks runs them with a
 * RatioReporter. That reporter collects seconds under keys of operation, side and size while the
 * runs come in, and prints the ratios at the end.
 */
#include "bench_support.h"

#include "data/name_list.h"

#include "data/connection.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/password_hash.h"
#include "data/record_set.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlcipher/sqlite3.h>
#include <unicode/ucol.h>
#include <unistd.h>

namespace Bench {

RawDatabase::RawDatabase(const QString& path)
{
    const QByteArray name = path.toUtf8();
    // Without SQLITE_OPEN_CREATE a missing file is an error, so the database must have been made
    // before. NOMUTEX leaves out SQLite's own locking: one connection must not be used by two
    // threads at once.
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        throw DatabaseError(QStringLiteral("cannot open ") + path);
    // SQLCipher needs the key before anything reads the database, so this comes ahead of the other
    // settings.
    ApplyCipherSettings(m_db, Password);
    ApplyDurabilitySettings(m_db);
}

RawDatabase::~RawDatabase()
{
    sqlite3_close_v2(m_db);
}

// The caller owns the statement. Holding it in a Statement declared after the RawDatabase
// finalizes it before the connection closes, since locals are destroyed in reverse order.
sqlite3_stmt* RawDatabase::prepare(const char* sql) const
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    return stmt;
}

void RawDatabase::exec(const char* sql) const
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

Statement::~Statement()
{
    sqlite3_finalize(stmt);
}

QString columnText(sqlite3_stmt* stmt, int column)
{
    // NULL gives a null QString and empty text an empty one that is not null, so callers can still
    // tell them apart. The type is asked first because reading a value as text may convert it.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

namespace {

// The collation as the program sets it up for its lists: the locale's (the C locale's none: then the
// root order, which English takes unchanged), normalised, secondary strength (case ignored), digits as
// characters, punctuation counted.
UCollator* openPlainCollator()
{
    // The caller closes the collator. ICU calls do nothing once `status` holds a failure, so the
    // single check after the last of them covers the opening and all the attributes.
    const QLocale locale;
    const QString name = locale.language() == QLocale::C ? QStringLiteral("en") : locale.name();
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(name.toLatin1().constData(), &status);
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status))
        throw DatabaseError(QStringLiteral("ICU cannot open the collation"));
    return collator;
}

} // namespace

// Builds one sort key per name, sorts indexes by those keys, then moves the names into that order.
// This spares a full collation at each comparison: the keys are computed once and compared as
// bytes.
void sortNamesPlain(QStringList& names)
{
    UCollator* collator = openPlainCollator();
    std::vector<std::uint8_t> keys;
    // Key i begins at starts[i], and the extra last element holds the end of the last key. Offsets
    // are kept instead of pointers because `keys` may move when it grows.
    std::vector<std::size_t> starts(std::size_t(names.size()) + 1);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        const std::size_t at = keys.size();
        // A first guess at the key's length: a name of 10 UTF-16 units gets 46 bytes.
        // ucol_getSortKey returns the length it needs even when the room is too small, so a longer
        // key is made again at its exact size. The buffer is then cut back so that the next key
        // follows directly.
        std::int32_t room = std::int32_t(16 + 3 * name.size());
        keys.resize(at + std::size_t(room));
        std::int32_t size = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(name.utf16()),
                                            std::int32_t(name.size()), keys.data() + at, room);
        if (size > room) {
            keys.resize(at + std::size_t(size));
            size = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(name.utf16()),
                                   std::int32_t(name.size()), keys.data() + at, size);
        }
        keys.resize(at + std::size_t(size));
        starts[std::size_t(i) + 1] = keys.size();
    }
    ucol_close(collator);
    std::vector<std::uint32_t> order(std::size_t(names.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint32_t(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        // Sort keys end with their only zero byte: strcmp compares them as ucol_strcoll compares the names.
        const int collated = std::strcmp(reinterpret_cast<const char*>(keys.data() + starts[a]),
                                         reinterpret_cast<const char*>(keys.data() + starts[b]));
        // Names that differ only in case have equal keys, and the order of their code units
        // settles them: "Anna" comes before "anna". Without this their order would be left to
        // std::sort, which is not stable.
        return collated != 0 ? collated < 0 : names.at(a) < names.at(b);
    });
    QStringList sorted;
    sorted.reserve(names.size());
    // Each index occurs once in `order`, so no name is moved twice. The comparisons read `names`,
    // so the moves have to wait until the sort is over.
    for (const std::uint32_t i : order)
        sorted.append(std::move(names[i]));
    names = std::move(sorted);
}

QStringList sortedNamesRaw(const RawDatabase& db)
{
    // The condition also leaves out NULL names, because comparing NULL with '' gives NULL, which
    // WHERE does not accept. Sorting happens afterwards in sortNamesPlain, not in the query.
    Statement select{db.prepare("SELECT Name FROM vitacard WHERE Name <> ''")};
    QStringList names;
    while (sqlite3_step(select.stmt) == SQLITE_ROW)
        names.append(columnText(select.stmt, 0));
    sortNamesPlain(names);
    return names;
}

// Expects the row id in column 0 and the fields after it. All the text goes into one buffer, with
// an end offset per field and a bit mask of NULLs per row. A first row of "Al", NULL and "x" adds
// the ends 2, 2 and 3 and the mask 2. The mask has 32 bits, so a query may have at most 32 fields.
RawRows readRows(sqlite3_stmt* select)
{
    const int fields = sqlite3_column_count(select) - 1;
    RawRows rows;
    rows.m_fields = std::size_t(fields);
    while (sqlite3_step(select) == SQLITE_ROW) {
        rows.m_rowids.push_back(sqlite3_column_int64(select, 0));
        std::uint32_t nulls = 0;
        for (int f = 0; f < fields; ++f) {
            if (sqlite3_column_type(select, f + 1) == SQLITE_NULL)
                nulls |= 1u << f;
            else
                rows.m_bytes.append(reinterpret_cast<const char*>(sqlite3_column_text(select, f + 1)),
                                    std::size_t(sqlite3_column_bytes(select, f + 1)));
            // A NULL adds no bytes but still gets an end. Every row therefore has the same number
            // of ends, and a field's place can be computed from its row and column.
            rows.m_ends.push_back(rows.m_bytes.size());
        }
        rows.m_nulls.push_back(nulls);
    }
    // Makes the statement ready to run again; a reset keeps the values bound to it.
    sqlite3_reset(select);
    return rows;
}

void bindText(sqlite3_stmt* stmt, int slot, const QByteArray& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because callers pass
    // temporaries that are gone before the step. Slots count from 1. A null QByteArray still has a
    // valid data pointer, so it is bound as empty text and not as NULL.
    sqlite3_bind_text(stmt, slot, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Builds a record from a sequence of pick() calls, so adding, removing or moving one shifts the
// draws behind it and changes the data. Those in the returned braces run from left to right, as
// the language guarantees for a braced list.
Profile ProfileGenerator::next()
{
    static const char* const first[] = {
        "James",     "Mary",    "Robert",   "Patricia", "John",  "Jennifer", "Michael", "Linda",   "David",
        "Elizabeth", "William", "Barbara",  "Richard",  "Susan", "Joseph",   "Jessica", "Thomas",  "Sarah",
        "Charles",   "Karen",   "Mohammed", "Fatima",   "Wei",   "Li",       "Yuki",    "Hiroshi", "Olga",
        "Dmitri",    "Élodie",  "Søren",    "Zoë",      "José",  "Ana",      "Chloé",   "Björn",   "Ingrid",
        "Aoife",     "Siobhán", "Kwame",    "Amara",    "Priya", "Arjun",    "Lucía",   "Mateo",   "Noah",
        "Emma",      "Liam",    "Olivia",   "Ava",      "Lucas"};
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
    QString name = firstName + QLatin1Char(' ');
    // A middle initial for most, a double surname for some: the common names repeat a great deal, the
    // rest mostly not.
    if (pick(10) < 6)
        name += QChar(u'A' + pick(26)) + QStringLiteral(". ");
    name += lastName;
    if (pick(4) == 0)
        name += QLatin1Char('-') + QString::fromUtf8(last[pick(std::size(last))]);
    if (!m_duplicateHeavy) {
        // A family name of three syllables after the common ones makes nearly every name distinct, as in a
        // real address book.
        static const char* const syllables[] = {"ba",  "ke",  "lo",  "mi",  "nu",   "ra",   "si",  "to",
                                                "vé",  "zu",  "dan", "fer", "gol",  "hin",  "jor", "kas",
                                                "lem", "mor", "nis", "pal", "quin", "rost", "sel", "tor",
                                                "ul",  "var", "wen", "xa",  "yl",   "zor",  "ås",  "øy"};
        QString family;
        // Three draws from 32 syllables allow 32768 family names, on top of 2500 pairs of first
        // and last name. With m_duplicateHeavy set this part is left out and names repeat far
        // more.
        for (int k = 0; k < 3; ++k)
            family += QString::fromUtf8(syllables[pick(std::size(syllables))]);
        family[0] = family[0].toUpper();
        name += QLatin1Char(' ') + family;
    }
    // One draw decides between exclusive cases: 0 to 29 gives capitals, 30 to 59 small letters,
    // and 60 or 61 an empty name, which is 2 in 1000. Only the name changes; the address and email
    // below still use the parts drawn first.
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

QString scratchFolder()
{
    // Made at the first call and removed with its contents when the statics are destroyed at a
    // normal exit. Later calls return the same path.
    static QTemporaryDir folder;
    return folder.path();
}

void generateDatabase(const QString& path, int count)
{
    std::fprintf(stderr, "Generating %d profile records...\n", count);
    // The file has to exist before the next line, since RawDatabase does not create one.
    Connection::create(path, Password);
    RawDatabase db(path);
    // One transaction for all the records; otherwise each insert would commit by itself, with its
    // own write to disk. After a throw the connection closes without a COMMIT and SQLite rolls the
    // records back.
    db.exec("BEGIN");
    Statement insert{db.prepare("INSERT INTO vitacard (Name, age, address, phone, email, sex, Who) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)")};
    ProfileGenerator generator;
    for (int i = 0; i < count; ++i) {
        Profile profile = generator.next();
        // The last record written carries the name the find benchmarks look for, so a search in
        // this order has to pass all the others first.
        if (i == count - 1)
            profile[0] = LastName;
        for (int f = 0; f < 7; ++f)
            bindText(insert.stmt, f + 1, profile[f].toUtf8());
        if (sqlite3_step(insert.stmt) != SQLITE_DONE)
            throw DatabaseError(QStringLiteral("generating the records failed"));
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(insert.stmt);
    }
    db.exec("COMMIT");
}

// Callers asking for the same count share one file, so whatever one benchmark writes there is
// still present for the next. The path is remembered only after generateDatabase succeeds, so a
// failed attempt is not taken for a finished database.
QString databaseWith(int count)
{
    static std::map<int, QString> generated;
    if (const auto found = generated.find(count); found != generated.end())
        return found->second;
    const QString path = QDir(scratchFolder()).filePath(QStringLiteral("profiles-%1.db").arg(count));
    generateDatabase(path, count);
    generated.emplace(count, path);
    return path;
}

std::int64_t rawDataBytes(const QString& path)
{
    RawDatabase db(path);
    // The casts make length() count bytes; on text it counts characters, 1 for "é" where UTF-8 has
    // 2 bytes. A sum over an empty table is still one row, holding NULL, which is read as 0.
    Statement select{db.prepare("SELECT sum(length(CAST(Name AS BLOB)) + length(CAST(age AS BLOB)) + "
                                "length(CAST(address AS BLOB)) + length(CAST(phone AS BLOB)) + "
                                "length(CAST(email AS BLOB)) + length(CAST(sex AS BLOB)) + "
                                "length(CAST(Who AS BLOB))) FROM vitacard")};
    if (sqlite3_step(select.stmt) != SQLITE_ROW)
        throw DatabaseError(QStringLiteral("cannot sum the record sizes"));
    return sqlite3_column_int64(select.stmt, 0);
}

bool duplicateHeavyNames()
{
    return qEnvironmentVariableIntValue("VITACARD_BENCH_DUPLICATES") == 1;
}

// Finds the line of /proc/self/status that starts with the field and a colon, and takes the number
// after it: "VmRSS:    5120 kB" gives 5120 for VmRSS. The colon keeps a field from matching a
// longer name that begins the same way. The result is -1 when the file or the field is not there.
long processStatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// Writing 5 to clear_refs makes Linux set the peak resident size back to the present one. A VmHWM
// read with processStatusKiB afterwards then covers the work done since, not the generating of
// data before it.
void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        throw DatabaseError(QStringLiteral("cannot reset the peak memory figure"));
}

std::vector<int> benchmarkSizes()
{
    std::vector<int> sizes = {1000, 100000};
    if (qEnvironmentVariableIntValue("VITACARD_BENCH_MILLION") == 1)
        sizes.push_back(1000000);
    return sizes;
}

RatioReporter::RatioReporter(std::vector<std::string> operations, std::vector<int> sizes,
                             std::string programSide, std::string baselineSide)
    : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular), m_operations(std::move(operations)),
      m_sizes(std::move(sizes)), m_programSide(std::move(programSide)),
      m_baselineSide(std::move(baselineSide))
{}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    // A single run's figure, or with --benchmark_repetitions the median of the repetitions.
    for (const Run& run : runs) {
        // With repetitions the single runs are stored too, but under the same key, and the median
        // reported after them replaces their figure.
        if (run.error_occurred || (run.run_type != Run::RT_Iteration && run.aggregate_name != "median"))
            continue;
        // The function name and the arguments are taken separately because the full name may also
        // carry parts such as "/real_time". For a function "find/program" with argument 1000 the
        // key is "find/program/1000", the form Finalize looks up.
        const std::string& name = run.run_name.function_name;
        m_seconds[name + '/' + run.run_name.args] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const auto baseline = run.counters.find(BaselineCounter);
        const std::string side = '/' + m_programSide;
        // A paired benchmark measures both sides in one function and brings the baseline's seconds
        // as a counter. It is filed as if the baseline had run separately, with the side's name
        // exchanged in the key.
        if (baseline != run.counters.end() && name.ends_with(side))
            m_seconds[name.substr(0, name.size() - side.size()) + '/' + m_baselineSide + '/' +
                      run.run_name.args] = baseline->second.value;
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %10s %14s %14s %8s\n", "", "records", (m_programSide + " (ms)").c_str(),
                (m_baselineSide + " (ms)").c_str(), "ratio");
    for (const std::string& operation : m_operations) {
        for (const int size : m_sizes) {
            const std::string suffix = '/' + std::to_string(size);
            const auto ours = m_seconds.find(operation + '/' + m_programSide + suffix);
            const auto raw = m_seconds.find(operation + '/' + m_baselineSide + suffix);
            // An operation that did not run, for example because a filter left it out, gets no
            // line.
            if (ours == m_seconds.end())
                continue;
            if (raw == m_seconds.end()) { // no baseline: the figure alone
                std::printf("%-10s %10d %14.3f %14s %8s\n", operation.c_str(), size, ours->second * 1e3, "-",
                            "-");
                continue;
            }
            // 0.032 s against 0.020 s prints 32.000, 20.000 and 1.60 with the mark; a ratio of
            // exactly 1.5 is not marked.
            const double ratio = ours->second / raw->second;
            std::printf("%-10s %10d %14.3f %14.3f %8.2f%s\n", operation.c_str(), size, ours->second * 1e3,
                        raw->second * 1e3, ratio, ratio > 1.5 ? "  above 1.5" : "");
        }
    }
    std::fflush(stdout);
}

} // namespace Bench

// The baseline for RunAdd. The statement is prepared once outside the loop and the record is
// generated with the clock stopped, which leaves the conversion to UTF-8, the binding and the step
// in the measured time. No transaction is opened here, so unless the caller has one open each
// insert commits by itself.
void Bench::RunRawInserts(benchmark::State& state, const RawDatabase& db)
{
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

namespace Bench {

void RunFind(benchmark::State& state, RecordSet& records)
{
    const QString sought = LastName.toLower();
    for (auto _ : state) {
        // Each iteration has to start from the first record, or it would search from where the
        // last one stopped.
        records.MoveFirst();
        records.Find(QStringLiteral("name"), sought);
        benchmark::DoNotOptimize(records.AtEOF());
    }
    if (records.AtEOF())
        state.SkipWithError("the last name was not found");
}

void RunFill(benchmark::State& state, RecordSet& records)
{
    SortedNames list;
    for (auto _ : state) {
        FillNameList(records, QStringLiteral("Name"), QStringLiteral("name"), list);
        benchmark::DoNotOptimize(list.size());
    }
    // Counts records and not calls, so the items per second reported can be compared between
    // sizes.
    state.SetItemsProcessed(state.iterations() * records.RecordCount());
}

void RunAdd(benchmark::State& state, RecordSet& records)
{
    ProfileGenerator generator;
    for (auto _ : state) {
        state.PauseTiming();
        const Profile profile = generator.next();
        state.ResumeTiming();
        // These calls are timed together, against the bindings and the step of RunRawInserts.
        // Field f of the profile goes to name f of ProfileFields::All, so the two must keep the
        // same order.
        records.AddNew();
        for (int f = 0; f < 7; ++f)
            records.SetField(ProfileFields::All[f], profile[f]);
        records.Update();
    }
}

// Returns the index of the first match, or names.size() when there is none.
std::size_t ScanNames(const std::vector<QString>& names, const QString& sought)
{
    return std::size_t(
        std::find_if(names.begin(), names.end(),
                     [&](const QString& name) { return name.compare(sought, Qt::CaseInsensitive) == 0; }) -
        names.begin());
}

void RunRawFind(benchmark::State& state, const std::vector<QString>& names)
{
    const QString sought = LastName.toLower();
    std::size_t found = names.size();
    for (auto _ : state) {
        found = ScanNames(names, sought);
        benchmark::DoNotOptimize(found);
    }
    // The match must be the last name, index 999 of 1000; an earlier one would mean a shorter scan
    // than the one to be measured. For an empty list the subtraction wraps round to the largest
    // value, which differs from the 0 found, so that is reported as well.
    if (found != names.size() - 1)
        state.SkipWithError("the last name was not found");
}

} // namespace Bench

void Bench::RegisterBenchmarks(const std::vector<Benchmark>& benchmarks, const std::vector<int>& sizes)
{
    for (const Benchmark& entry : benchmarks) {
        benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(entry.name, entry.function);
        registered->Unit(entry.unit);
        // A paired function has to report its own time for each iteration. The others are measured
        // by the wall clock, so that waiting for the disk counts, which CPU time would miss.
        if (entry.paired)
            registered->UseManualTime();
        else
            registered->UseRealTime();
        // Zero leaves the number of iterations to the library.
        if (entry.iterations > 0)
            registered->Iterations(entry.iterations);
        for (const int size : sizes)
            registered->Arg(size);
    }
}

int RunBenchmarks(int argc, char** argv, Bench::RatioReporter& reporter, const std::function<void()>& prepare)
{
    // Initialize takes the options it knows out of argv, so whatever is left counts as
    // unrecognised. This comes before prepare(), which keeps a mistyped option from costing the
    // preparation first.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        if (prepare)
            prepare();
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}

namespace Bench {

void makeProgramFolder(const QString& folder, int count)
{
    QDir().mkpath(folder + QStringLiteral("/vitacard"));
    QFile ini(folder + QStringLiteral("/vitacard.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        throw DatabaseError(QStringLiteral("cannot write the settings file"));
    ini.write("[database]\npassword=" + Password.toUtf8() + "\n");
    ini.close();
    for (const QString& asset : {QStringLiteral("img100.gif"), QStringLiteral("vitacard/trans.gif")}) {
        const QString to = folder + u'/' + asset;
        // QFile::copy does not overwrite, so a file from an earlier call has to go first. The
        // sources lie side by side in the assets folder, hence fileName(): vitacard/trans.gif is
        // copied from assets/trans.gif.
        QFile::remove(to);
        if (!QFile::copy(QStringLiteral(VITACARD_SOURCE_DIR "/assets/") + QFileInfo(asset).fileName(), to))
            throw DatabaseError(QStringLiteral("cannot copy ") + asset);
    }
    const QString path = folder + QLatin1Char('/') + DatabaseFileName;
    generateDatabase(path, count);
    // A second connection, opened after generateDatabase has closed its own. The single insert
    // runs outside a transaction and is committed by its step.
    RawDatabase db(path);
    Statement insert{db.prepare("INSERT INTO Login (User, Pass, Question, Answer) VALUES (?, ?, ?, ?)")};
    bindText(insert.stmt, 1, AccountName.toUtf8());
    // The table receives the hash; signing in takes AccountPassword itself.
    bindText(insert.stmt, 2, PasswordHash::hash(AccountPassword).toUtf8());
    bindText(insert.stmt, 3, QByteArrayLiteral("Pet?"));
    bindText(insert.stmt, 4, QByteArrayLiteral("Rex"));
    if (sqlite3_step(insert.stmt) != SQLITE_DONE)
        throw DatabaseError(QStringLiteral("cannot add the account"));
}

} // namespace Bench
