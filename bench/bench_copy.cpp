// vitacard-cli copy --to-server against the plainest copy of the same work: the same encrypted file read
// row by row and sent with libpq's COPY FROM STDIN (text format) in one transaction, the tables counted
// after. Both run as processes of their own, in turn (program, baseline, program, ...), each into a fresh
// database of a throwaway server started for the run on its Unix socket; the time is the whole process's,
// the memory its peak resident size (/usr/bin/time's, as `time -v` shows it).
//
// Usage: bench_copy [--runs N] [--cli PATH (another build's vitacard-cli)] | --make-folder DIR CARDS
// (VITACARD_BENCH_MILLION=1 adds 1,000,000 cards to 1,000 and 100,000)
#include "bench_server_support.h"
#include "bench_support.h"
#include "data/database.h"
#include "data/postgres_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The baseline, in a process of its own: every table of the file through COPY, in one transaction.
int copyPlainly(const QString& folder, const QString& setting)
{
    Bench::RawDatabase file(folder + QStringLiteral("/vitacard.db"));
    PGconn* conn = PQconnectdb(setting.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK)
        return 1;
    const auto exec = [conn](const char* sql) {
        PGresult* result = PQexec(conn, sql);
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(PQerrorMessage(conn));
    };
    exec("CREATE TABLE vitacard (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, \"Name\" text, age "
         "text, "
         "address text, phone text, email text, sex text, \"Who\" text)");
    exec("CREATE TABLE \"Login\" (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, \"User\" text, "
         "\"Pass\" "
         "text, \"Question\" text, \"Answer\" text)");
    exec("BEGIN");
    const struct
    {
        const char* select;
        const char* copy;
        int columns;
    } tables[] = {{"SELECT Name, age, address, phone, email, sex, Who FROM vitacard ORDER BY rowid",
                   "COPY vitacard (\"Name\", age, address, phone, email, sex, \"Who\") FROM STDIN", 7},
                  {"SELECT User, Pass, Question, Answer FROM Login ORDER BY rowid",
                   "COPY \"Login\" (\"User\", \"Pass\", \"Question\", \"Answer\") FROM STDIN", 4}};
    for (const auto& table : tables) {
        PGresult* started = PQexec(conn, table.copy);
        if (PQresultStatus(started) != PGRES_COPY_IN)
            throw std::runtime_error(PQerrorMessage(conn));
        PQclear(started);
        Bench::Statement select{file.prepare(table.select)};
        std::string buffer;
        while (sqlite3_step(select.stmt) == SQLITE_ROW) {
            for (int i = 0; i < table.columns; ++i) {
                if (i)
                    buffer += '\t';
                if (sqlite3_column_type(select.stmt, i) == SQLITE_NULL) {
                    buffer += "\\N";
                    continue;
                }
                const std::string_view text(
                    reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, i)),
                    std::size_t(sqlite3_column_bytes(select.stmt, i)));
                // The runs between the characters COPY escapes, appended whole.
                for (std::size_t from = 0;;) {
                    const std::size_t special = text.find_first_of("\\\t\n\r", from);
                    buffer.append(
                        text.substr(from, special == std::string_view::npos ? special : special - from));
                    if (special == std::string_view::npos)
                        break;
                    const char c = text[special];
                    buffer += '\\';
                    buffer += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
                    from = special + 1;
                }
            }
            buffer += '\n';
            if (buffer.size() >= 64 * 1024) {
                PQputCopyData(conn, buffer.data(), int(buffer.size()));
                buffer.clear();
            }
        }
        PQputCopyData(conn, buffer.data(), int(buffer.size()));
        PQputCopyEnd(conn, nullptr);
        while (PGresult* result = PQgetResult(conn)) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK)
                throw std::runtime_error(PQerrorMessage(conn));
            PQclear(result);
        }
    }
    exec("SELECT count(*) FROM vitacard");
    exec("SELECT count(*) FROM \"Login\"");
    exec("COMMIT");
    PQfinish(conn);
    return 0;
}

struct Outcome
{
    double seconds;
    long peakKiB;
};

// The peak is measured by /usr/bin/time (as `time -v` shows it), which starts the program from a small
// process: a child of this one would count this process's memory from before its exec.
Outcome runProcess(std::vector<std::string> args)
{
    const std::string peakFile = QDir(Bench::scratchFolder()).filePath(QStringLiteral("peak")).toStdString();
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[5] + " failed");
    QFile peak(QString::fromStdString(peakFile));
    peak.open(QIODevice::ReadOnly);
    return {seconds, peak.readAll().trimmed().toLong()};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    try {
        // A program folder for measuring other commands by hand (`time vitacard-cli --folder DIR export
        // ...`).
        if (argc == 4 && std::string(argv[1]) == "--make-folder") {
            Bench::makeProgramFolder(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
            return 0;
        }
        if (argc == 4 && std::string(argv[1]) == "--baseline")
            return copyPlainly(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        int runs = 5;
        std::string cli = VITACARD_PROGRAM_DIR "/vitacard-cli";
        for (int i = 1; i + 1 < argc; i += 2) {
            if (std::string(argv[i]) == "--runs")
                runs = std::atoi(argv[i + 1]);
            else if (std::string(argv[i]) == "--cli")
                cli = argv[i + 1];
        }
        const Bench::ThrowawayServer server;
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        std::printf("copy --to-server, median of %d runs in turn: seconds, peak resident KiB\n", runs);
        for (const int size : Bench::benchmarkSizes()) {
            const QString folder = QDir(Bench::scratchFolder()).filePath(QStringLiteral("copy-%1").arg(size));
            Bench::makeProgramFolder(folder, size);
            std::vector<double> program, baseline;
            long programPeak = 0, baselinePeak = 0;
            for (int run = 0; run < runs; ++run) {
                const QString p = QStringLiteral("copy_%1_program").arg(size);
                const QString b = QStringLiteral("copy_%1_baseline").arg(size);
                server.createDatabase(p);
                server.createDatabase(b);
                const Outcome mine = runProcess({cli, "--folder", folder.toStdString(), "copy", "--to-server",
                                                 server.setting(p).toStdString()});
                const Outcome plain =
                    runProcess({self, "--baseline", folder.toStdString(), server.setting(b).toStdString()});
                program.push_back(mine.seconds);
                baseline.push_back(plain.seconds);
                programPeak = std::max(programPeak, mine.peakKiB);
                baselinePeak = std::max(baselinePeak, plain.peakKiB);
            }
            std::printf("%9d  vitacard-cli %8.3f s %9ld KiB   plain COPY %8.3f s %9ld KiB   ratio %.2f\n",
                        size, median(program), programPeak, median(baseline), baselinePeak,
                        median(program) / median(baseline));
            std::fflush(stdout);
            QDir(folder).removeRecursively();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_copy: %s\n", error.what());
        return 1;
    }
    return 0;
}
