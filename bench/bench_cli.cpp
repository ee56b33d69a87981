// vitacard-cli's export and import at 1,000 and 100,000 cards against raw SQLCipher in the same run:
// export beside a raw read of every row written out as its bare bytes, import (reading the file, the
// check against stored cards, the INSERTs in one transaction) beside raw INSERTs of the same rows in one
// transaction. Program and baseline run in turn, iteration by iteration, so that both meet the same
// machine load. The sign-in and the key derivation are outside the measured time on both sides.
#include "bench_support.h"

#include "cli/card_formats.h"
#include "cli/card_store.h"
#include "data/connection.h"
#include "data/database_error.h"
#include "data/sqlcipher_engine.h"

#include <QDir>
#include <QFile>
#include <memory>
#include <optional>
#include <sqlcipher/sqlite3.h>

using namespace Bench;

namespace {

QString scratchFile(const QString& name)
{
    return QDir(scratchFolder()).filePath(name);
}

// The export of `count` cards in `format`, made once per run as the file import reads.
QString exportFile(CardFormat format, int count)
{
    const QString path =
        scratchFile(QStringLiteral("cards-%1.%2").arg(count).arg(format == CardFormat::Csv ? "csv" : "vcf"));
    if (!QFile::exists(path)) {
        const Connection db = Connection::open(databaseWith(count), Password);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            throw DatabaseError(QStringLiteral("cannot write %1").arg(path));
        SqlCipherEngine engine(db.handle());
        ExportCards(engine, format, out);
    }
    return path;
}

// A fresh database with no cards for each import (made outside the measured time).
QString emptyDatabase(const QString& name)
{
    const QString path = scratchFile(name);
    for (const char* side : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(side));
    Connection::create(path, Password);
    return path;
}

// Every row's fields, their bare bytes tab- and newline-separated, to `path`.
void exportRawTo(const RawDatabase& db, const QString& path)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    std::string buffer;
    Statement select{db.prepare("SELECT Name, age, address, phone, email, sex, Who FROM vitacard")};
    while (sqlite3_step(select.stmt) == SQLITE_ROW) {
        for (int i = 0; i < 7; ++i) {
            buffer.append(reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, i)),
                          std::size_t(sqlite3_column_bytes(select.stmt, i)));
            buffer += i < 6 ? '\t' : '\n';
        }
        if (buffer.size() >= (1 << 20)) {
            out.write(buffer.data(), qint64(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), qint64(buffer.size()));
}

// The export and the raw read in turn, each into a file of its own (each truncates only its own output).
void exportPaired(benchmark::State& state, CardFormat format)
{
    const Connection db = Connection::open(databaseWith(int(state.range(0))), Password);
    const RawDatabase raw(databaseWith(int(state.range(0))));
    const QString programPath = scratchFile(QStringLiteral("export-cli.out"));
    const QString rawPath = scratchFile(QStringLiteral("export-raw.out"));
    RunPaired(
        state, [] {},
        [&] {
            QFile out(programPath);
            out.open(QIODevice::WriteOnly);
            SqlCipherEngine engine(db.handle());
            benchmark::DoNotOptimize(ExportCards(engine, format, out));
        },
        [] {}, [&] { exportRawTo(raw, rawPath); });
}

// The import and the raw INSERTs in turn, each into a fresh database of its own, opened untimed and closed
// timed on both sides (closing checkpoints the write-ahead log into the database file).
void importPaired(benchmark::State& state, CardFormat format)
{
    const QString file = exportFile(format, int(state.range(0)));
    // The same rows, already in memory.
    std::vector<std::array<std::string, 7>> rows;
    {
        const RawDatabase source(databaseWith(int(state.range(0))));
        Statement select{source.prepare("SELECT Name, age, address, phone, email, sex, Who FROM vitacard")};
        while (sqlite3_step(select.stmt) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int i = 0; i < 7; ++i)
                row[i].assign(reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, i)),
                              std::size_t(sqlite3_column_bytes(select.stmt, i)));
        }
    }
    std::optional<Connection> db;
    std::unique_ptr<RawDatabase> raw;
    RunPaired(
        state, [&] { db = Connection::open(emptyDatabase(QStringLiteral("import-cli.db")), Password); },
        [&] {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            const CardList cards = ReadCards(format, in);
            SqlCipherEngine engine(db->handle());
            benchmark::DoNotOptimize(AddNewCards(engine, cards, QStringLiteral("ann"), false));
            db.reset();
        },
        [&] { raw = std::make_unique<RawDatabase>(emptyDatabase(QStringLiteral("import-raw.db"))); },
        [&] {
            raw->exec("BEGIN IMMEDIATE");
            {
                Statement insert{raw->prepare("INSERT INTO vitacard (Name, age, address, phone, email, sex, "
                                              "Who) VALUES (?, ?, ?, ?, ?, ?, ?)")};
                for (const auto& row : rows) {
                    for (int i = 0; i < 7; ++i)
                        sqlite3_bind_text(insert.stmt, i + 1, row[i].data(), int(row[i].size()),
                                          SQLITE_STATIC);
                    sqlite3_step(insert.stmt);
                    sqlite3_reset(insert.stmt);
                }
            }
            raw->exec("COMMIT");
            raw.reset();
        });
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> sizes = benchmarkSizes();
    const auto paired = [](void (*run)(benchmark::State&, CardFormat), CardFormat format) {
        return [run, format](benchmark::State& state) { run(state, format); };
    };
    RegisterBenchmarks(
        {
            {"export_vcard/cli", paired(exportPaired, CardFormat::VCard), benchmark::kMillisecond, true},
            {"export_csv/cli", paired(exportPaired, CardFormat::Csv), benchmark::kMillisecond, true},
            {"import_vcard/cli", paired(importPaired, CardFormat::VCard), benchmark::kMillisecond, true},
            {"import_csv/cli", paired(importPaired, CardFormat::Csv), benchmark::kMillisecond, true},
        },
        sizes);
    RatioReporter reporter({"export_vcard", "export_csv", "import_vcard", "import_csv"}, sizes, "cli", "raw");
    return RunBenchmarks(argc, argv, reporter);
}
