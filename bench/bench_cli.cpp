// vitacard-cli's export and import against plain code doing the same whole work, in the same run: export
// beside a plain writer that reads every row and writes the same bytes (vCard 4.0 or CSV) durably (fsync,
// then rename over the destination, as the export command's file is written), import (reading the file,
// the check against stored cards, the INSERTs in one transaction) beside a plain reader that parses the
// same file and INSERTs the same rows in one transaction. Program and baseline run in turn, iteration by
// iteration, so that both meet the same machine load. The sign-in and the key derivation are outside the
// measured time on both sides.
#include "bench_support.h"

#include "cli/card_formats.h"
#include "cli/card_store.h"
#include "data/connection.h"
#include "data/database_error.h"
#include "data/safe_write.h"
#include "data/sqlcipher_engine.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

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

// --- The plain writers: the same bytes as vitacard-cli's, for the generated cards (which hold no control
// character but the line feed and only valid UTF-8) ---------------------------------------------------

// A vCard text value escaped: "\", "," and ";" behind a backslash, a line feed as "\n".
// RFC 6350 text: backslash, comma and line break escaped; a semicolon only in a compound value (N, ADR,
// GENDER), where it would part the components.
void appendEscaped(std::string_view value, std::string& out, bool compound)
{
    for (const char c : value) {
        if (c == '\\' || c == ',' || (compound && c == ';')) {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
}

// A content line, folded at 75 octets (never inside a UTF-8 sequence), ended by CRLF.
void appendLine(std::string_view line, std::string& out)
{
    std::size_t limit = 75;
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        limit = 74;
    }
    out.append(line);
    out += "\r\n";
}

void appendProperty(const char* name, std::string_view prefix, std::string_view value,
                    std::string_view suffix, std::string& line, std::string& out)
{
    line.assign(name);
    line += ':';
    line.append(prefix);
    appendEscaped(value, line, !prefix.empty() || !suffix.empty());
    line.append(suffix);
    appendLine(line, out);
}

using Row = std::array<std::optional<std::string_view>, 7>; // Name, age, address, phone, email, sex, Who

// The card's UID: a name-based UUID (version 5, QUuid) of its six fields, each as "N" for Null or "T", its
// length in four bytes and its bytes, in the export's namespace; identical cards are told apart by their
// order ("#2", ...).
std::string cardUid(const Row& row, std::unordered_map<std::string, qint64>& seen)
{
    static const QUuid Namespace(QStringLiteral("{6f1d2a4e-8c3b-4e5a-9b7d-2f0c1e9a5d38}"));
    std::string key;
    for (std::size_t i = 0; i < 6; ++i) {
        if (!row[i]) {
            key += 'N';
            continue;
        }
        const auto size = std::uint32_t(row[i]->size());
        key += 'T';
        for (int shift = 0; shift < 32; shift += 8)
            key += char((size >> shift) & 0xff);
        key += *row[i];
    }
    const qint64 occurrence = seen[key]++;
    if (occurrence > 0)
        key.append(1, '#').append(std::to_string(occurrence));
    return "urn:uuid:" + QUuid::createUuidV5(Namespace, QByteArray::fromStdString(key))
                             .toString(QUuid::WithoutBraces)
                             .toStdString();
}

// Empty fields are left out; the Null ones are listed in X-VITACARD-NULL.
void appendVCard(const Row& row, std::string_view uid, std::string& line, std::string& out)
{
    static const char* const FieldNames[] = {"name", "age", "address", "phone", "email", "sex", "who"};
    const auto given = [&row](std::size_t i) { return row[i] && !row[i]->empty(); };
    out += "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//Vitacard//vitacard-cli//EN\r\n";
    appendProperty("UID", {}, uid, {}, line, out);
    appendProperty("FN", {}, row[0].value_or(std::string_view()), {}, line, out);
    if (given(0))
        appendProperty("N", {}, *row[0], ";;;;", line, out);
    if (given(3))
        appendProperty("TEL", {}, *row[3], {}, line, out);
    if (given(4))
        appendProperty("EMAIL", {}, *row[4], {}, line, out);
    if (given(2))
        appendProperty("ADR", ";;", *row[2], ";;;;", line, out);
    if (given(5)) {
        if (*row[5] == "Male")
            out += "GENDER:M\r\n";
        else if (*row[5] == "Female")
            out += "GENDER:F\r\n";
        else
            appendProperty("GENDER", {}, *row[5], ";", line, out);
    }
    if (given(1))
        appendProperty("X-VITACARD-AGE", {}, *row[1], {}, line, out);
    if (given(6))
        appendProperty("X-VITACARD-WHO", {}, *row[6], {}, line, out);
    std::string nulls;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (!row[i])
            nulls.append(nulls.empty() ? "" : " ").append(FieldNames[i]);
    if (!nulls.empty())
        appendProperty("X-VITACARD-NULL", {}, nulls, {}, line, out);
    out += "END:VCARD\r\n";
}

// RFC 4180: a field in quotes (its quotes doubled) when it is empty or holds a comma, quote or line
// break; Null as nothing.
void appendCsv(const Row& row, std::string& out)
{
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            out += ',';
        if (!row[i])
            continue;
        const std::string_view value = *row[i];
        if (!value.empty() && value.find_first_of(",\"\r\n") == std::string_view::npos) {
            out.append(value);
            continue;
        }
        out += '"';
        for (const char c : value) {
            out += c;
            if (c == '"')
                out += '"';
        }
        out += '"';
    }
    out += "\r\n";
}

void writeAll(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            throw DatabaseError(QStringLiteral("the plain writer cannot write"));
        done += std::size_t(n);
    }
}

// Every card in `format`, written to a file beside `path`, synced and renamed over `path`.
void exportPlainTo(const RawDatabase& db, CardFormat format, const std::string& path)
{
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DatabaseError(QStringLiteral("the plain writer cannot create its file"));
    std::string buffer;
    std::string line;
    std::unordered_map<std::string, qint64> seen;
    buffer.reserve((1 << 20) + 4096);
    if (format == CardFormat::Csv)
        buffer += "name,age,address,phone,email,sex,who\r\n";
    Statement select{
        db.prepare("SELECT Name, age, address, phone, email, sex, Who FROM vitacard ORDER BY rowid")};
    Row row;
    while (sqlite3_step(select.stmt) == SQLITE_ROW) {
        for (int i = 0; i < 7; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, i));
            row[std::size_t(i)] = text ? std::optional<std::string_view>(std::string_view(
                                             text, std::size_t(sqlite3_column_bytes(select.stmt, i))))
                                       : std::nullopt;
        }
        if (format == CardFormat::Csv)
            appendCsv(row, buffer);
        else
            appendVCard(row, cardUid(row, seen), line, buffer);
        if (buffer.size() >= (1 << 20)) {
            writeAll(fd, buffer);
            buffer.clear();
        }
    }
    writeAll(fd, buffer);
    if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0)
        throw DatabaseError(QStringLiteral("the plain writer cannot finish its file"));
    // The rename is durable once the folder is synced too.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0)
        throw DatabaseError(QStringLiteral("the plain writer cannot sync its folder"));
}

void exportProgramTo(const Connection& db, CardFormat format, const QString& path)
{
    // As export --output writes it: a new private file beside it, synced, renamed, the folder synced.
    SafeOutputFile out(path, QFileInfo(path).absolutePath() + QStringLiteral("/no-program-folder"),
                       SafeOutputFile::Existing::Replace, QStringLiteral(".vitacard-export-"));
    SqlCipherEngine engine(db.handle());
    benchmark::DoNotOptimize(ExportCards(engine, format, out.file()));
    out.commit();
}

QByteArray contentsOf(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The export and the plain writer in turn, each into a file of its own; at the end both files must hold
// the same bytes.
void exportPaired(benchmark::State& state, CardFormat format)
{
    const Connection db = Connection::open(databaseWith(int(state.range(0))), Password);
    const RawDatabase raw(databaseWith(int(state.range(0))));
    const QString programPath = scratchFile(QStringLiteral("export-cli.out"));
    const QString plainPath = scratchFile(QStringLiteral("export-plain.out"));
    RunPaired(
        state, [] {}, [&] { exportProgramTo(db, format, programPath); }, [] {},
        [&] { exportPlainTo(raw, format, plainPath.toStdString()); });
    if (contentsOf(programPath) != contentsOf(plainPath))
        state.SkipWithError("the plain writer's bytes differ from the export's");
}

// --- The plain readers: the file's rows, every field's bytes in one buffer ---------------------------

// Rows of six fields (Name, age, address, phone, email, sex): each field an offset and a length into the
// buffer, or Null.
struct PlainRows
{
    std::string bytes;
    struct Field
    {
        std::uint32_t at, size;
        bool null;
    };
    std::vector<std::array<Field, 6>> rows;

    std::optional<std::string_view> field(std::size_t row, std::size_t f) const
    {
        const Field& x = rows[row][f];
        if (x.null)
            return std::nullopt;
        return std::string_view(bytes.data() + x.at, x.size);
    }
};

std::string readWhole(const QString& path)
{
    std::string bytes;
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw DatabaseError(QStringLiteral("cannot read %1").arg(path));
    char chunk[1 << 16];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, std::size_t(n));
    ::close(fd);
    return bytes;
}

// A vCard written as above: lines unfolded, each value unescaped; of ADR the street (the third part).
PlainRows readVCards(const std::string& file)
{
    PlainRows out;
    out.bytes.reserve(file.size() / 2);
    std::array<PlainRows::Field, 6> row{};
    std::string line;
    const auto take = [&](std::size_t f, std::string_view value, bool street) {
        const std::size_t at = out.bytes.size();
        int part = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            char c = value[i];
            if (c == '\\' && i + 1 < value.size()) {
                c = value[++i];
                if (c == 'n' || c == 'N')
                    c = '\n';
            } else if (street && c == ';') {
                ++part;
                continue;
            }
            if (!street || part == 2)
                out.bytes += c;
        }
        row[f] = {std::uint32_t(at), std::uint32_t(out.bytes.size() - at), false};
    };
    const auto property = [&](std::string_view l) {
        const std::size_t colon = l.find(':');
        const std::string_view name = l.substr(0, colon);
        const std::string_view value = l.substr(colon + 1);
        if (name == "BEGIN") {
            row.fill({0, 0, true});
        } else if (name == "END") {
            out.rows.push_back(row);
        } else if (name == "FN") {
            take(0, value, false);
        } else if (name == "TEL") {
            take(3, value, false);
        } else if (name == "EMAIL") {
            take(4, value, false);
        } else if (name == "ADR") {
            take(2, value, true);
        } else if (name == "GENDER") {
            const std::size_t at = out.bytes.size();
            out.bytes += value == "M" ? "Male" : value == "F" ? "Female" : std::string(value.substr(1));
            row[5] = {std::uint32_t(at), std::uint32_t(out.bytes.size() - at), false};
        } else if (name == "X-VITACARD-AGE") {
            take(1, value, false);
        }
    };
    std::size_t from = 0;
    while (from < file.size()) {
        std::size_t end = file.find("\r\n", from);
        if (end == std::string::npos)
            end = file.size();
        const std::string_view physical(file.data() + from, end - from);
        if (!physical.empty() && physical[0] == ' ') {
            line.append(physical.substr(1));
        } else {
            if (!line.empty())
                property(line);
            line.assign(physical);
        }
        from = end + 2;
    }
    if (!line.empty())
        property(line);
    return out;
}

// RFC 4180, the header row skipped: a field in quotes may hold commas, line breaks and doubled quotes; an
// empty field unquoted is Null.
PlainRows readCsv(const std::string& file)
{
    PlainRows out;
    out.bytes.reserve(file.size());
    std::size_t i = file.find("\r\n") + 2;
    while (i < file.size()) {
        std::array<PlainRows::Field, 7> row{};
        for (std::size_t f = 0; f < 7; ++f) {
            const std::size_t at = out.bytes.size();
            bool quoted = false;
            if (file[i] == '"') {
                quoted = true;
                for (++i;; ++i) {
                    if (file[i] == '"') {
                        if (file[i + 1] != '"')
                            break;
                        ++i;
                    }
                    out.bytes += file[i];
                }
                ++i;
            } else {
                const std::size_t end = file.find_first_of(",\r", i);
                out.bytes.append(file, i, end - i);
                i = end;
            }
            const auto size = std::uint32_t(out.bytes.size() - at);
            row[f] = {std::uint32_t(at), size, !quoted && size == 0};
            ++i; // the comma, or the CR of the line end
        }
        ++i; // the LF
        out.rows.push_back({row[0], row[1], row[2], row[3], row[4], row[5]});
    }
    return out;
}

// The rows INSERTed in one transaction, the adding account's name in Who.
void insertPlain(const RawDatabase& db, const PlainRows& rows)
{
    db.exec("BEGIN IMMEDIATE");
    {
        Statement insert{db.prepare("INSERT INTO vitacard (Name, age, address, phone, email, sex, Who) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)")};
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            for (std::size_t f = 0; f < 6; ++f) {
                const std::optional<std::string_view> value = rows.field(r, f);
                if (value)
                    sqlite3_bind_text(insert.stmt, int(f) + 1, value->empty() ? "" : value->data(),
                                      int(value->size()), SQLITE_STATIC);
                else
                    sqlite3_bind_null(insert.stmt, int(f) + 1);
            }
            sqlite3_bind_text(insert.stmt, 7, "ann", 3, SQLITE_STATIC);
            if (sqlite3_step(insert.stmt) != SQLITE_DONE)
                throw DatabaseError(QStringLiteral("the plain insert failed"));
            sqlite3_reset(insert.stmt);
        }
    }
    db.exec("COMMIT");
}

// The plain reader gives the fields the database holds (the import's own result, which tests check).
bool sameAsSource(const PlainRows& read, int count)
{
    const RawDatabase source(databaseWith(count));
    Statement select{
        source.prepare("SELECT Name, age, address, phone, email, sex FROM vitacard ORDER BY rowid")};
    std::size_t r = 0;
    for (; sqlite3_step(select.stmt) == SQLITE_ROW; ++r) {
        if (r >= read.rows.size())
            return false;
        for (int f = 0; f < 6; ++f) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, f));
            const std::optional<std::string_view> stored =
                text ? std::optional<std::string_view>(
                           std::string_view(text, std::size_t(sqlite3_column_bytes(select.stmt, f))))
                     : std::nullopt;
            if (stored != read.field(r, std::size_t(f)))
                return false;
        }
    }
    return r == read.rows.size();
}

// The import and the plain reader in turn, each into a fresh database of its own, opened untimed and
// closed timed on both sides (closing checkpoints the write-ahead log into the database file).
void importPaired(benchmark::State& state, CardFormat format)
{
    const int count = int(state.range(0));
    const QString file = exportFile(format, count);
    const auto readPlain = [&] {
        const std::string bytes = readWhole(file);
        return format == CardFormat::Csv ? readCsv(bytes) : readVCards(bytes);
    };
    if (!sameAsSource(readPlain(), count)) {
        state.SkipWithError("the plain reader does not give the stored cards");
        return;
    }
    std::optional<Connection> db;
    std::unique_ptr<RawDatabase> raw;
    qint64 added = 0;
    RunPaired(
        state, [&] { db = Connection::open(emptyDatabase(QStringLiteral("import-cli.db")), Password); },
        [&] {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            const std::unique_ptr<CardSource> cards = FileCards(format, in);
            SqlCipherEngine engine(db->handle());
            added = ImportCards(engine, *cards, QStringLiteral("ann"), false).added;
            db.reset();
        },
        [&] { raw = std::make_unique<RawDatabase>(emptyDatabase(QStringLiteral("import-raw.db"))); },
        [&] {
            insertPlain(*raw, readPlain());
            raw.reset();
        });
    if (added != count)
        state.SkipWithError("the import did not add every card");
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
