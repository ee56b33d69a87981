// An office under load: 20 processes (the data layer, not windows) on one throwaway database server, each
// for a minute adding cards, finding them again and deleting the shared ones that every process has in its
// snapshot. At the end it checks what the processes reported against the server: no acknowledged card
// lost, none stored twice, each shared card deleted by exactly one process while every other one that
// tried was told that another program deleted it. It prints the operations per second and the worst
// latency of each kind.
//
// Usage: load_server [processes] [seconds]     (20 and 60 unless given)
#include "data/database.h"
#include "data/database_error.h"
#include "data/record_set.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Cards keyed shared-0 to shared-1999. They are stored before any worker opens the database, so
// each worker has them in view from the start and all compete to delete the same ones.
constexpr int SharedCards = 2000;

// Writer w3 at sequence 17 gives "w3-17". Each worker has its own writer name, so two workers
// never make the same key. The key must stay free of spaces, because the coordinator splits report
// lines at them.
QString Key(const QString& writer, int sequence)
{
    return writer + u'-' + QString::number(sequence);
}

// Used both to seed the shared cards and for each timed add. The card counts as acknowledged only
// when this returns; a DatabaseError passes through to the caller.
void Store(RecordSet& profiles, const QString& key, const QString& writer)
{
    profiles.AddNew();
    profiles.SetField(QStringLiteral("Name"), key);
    profiles.SetField(QStringLiteral("age"), QStringLiteral("1"));
    profiles.SetField(QStringLiteral("address"), key + QStringLiteral(" Long Road"));
    profiles.SetField(QStringLiteral("Who"), writer);
    profiles.Update();
}

// One process: prints each acknowledged step as it is acknowledged, then its figures.
int Worker(const QString& setting, const QString& writer, int seconds, int index)
{
    Database db;
    db.setEndProcessHook({});
    db.OpenServerDatabase(setting);
    RecordSet& profiles = db.ProfileRecords();
    // The coordinator waits for this line from each worker before it releases any, so opening the
    // database falls outside the measured time. Without the flush the line would sit in the pipe's
    // buffer while both sides wait.
    std::printf("ready\n");
    std::fflush(stdout);
    // Blocks until the coordinator writes "go". End of input instead means no start signal can
    // come, and the worker gives up with code 1.
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;

    struct Figure
    {
        qint64 count = 0;
        qint64 worstNs = 0;
        qint64 totalNs = 0;
    } add, find, remove;
    // The figures change only after the step returns. A step that throws therefore adds nothing to
    // the count, the total or the worst time.
    const auto timed = [](Figure& figure, auto&& step) {
        QElapsedTimer timer;
        timer.start();
        step();
        const qint64 ns = timer.nsecsElapsed();
        ++figure.count;
        figure.totalNs += ns;
        figure.worstNs = std::max(figure.worstNs, ns);
    };
    QElapsedTimer run;
    run.start();
    // Half the processes walk the shared cards from the first, half from the middle: several try to delete
    // the same card at about the same time.
    int shared = index % 2 * (SharedCards / 2);
    // The clock is read only between rounds, so a round already begun runs to its end. The
    // sequence rises after a failed add too, so no key is tried twice.
    for (int sequence = 0; run.elapsed() < seconds * 1000LL; ++sequence) {
        const QString key = Key(writer, sequence);
        try {
            timed(add, [&] { Store(profiles, key, writer); });
            std::printf("added %s\n", qPrintable(key));
        } catch (const DatabaseError& error) {
            std::printf("failed %s %s\n", qPrintable(key), qPrintable(error.message()));
            profiles.CancelUpdate();
        }
        // The search also runs when the add above failed, so one round can report both "failed"
        // and "unfound".
        bool found = false;
        timed(find, [&] {
            profiles.MoveFirst();
            profiles.Find(QStringLiteral("Name"), key);
            found = !profiles.AtEOF();
        });
        if (!found)
            std::printf("unfound %s\n", qPrintable(key));

        // The counter moves on whether or not the card is still there. With index 1 it starts at
        // 1000, reaches 1999 and wraps to shared-0, since 2000 % 2000 is 0.
        const QString sharedKey = Key(QStringLiteral("shared"), shared++ % SharedCards);
        profiles.MoveFirst();
        profiles.Find(QStringLiteral("Name"), sharedKey);
        if (profiles.AtEOF())
            continue; // this process deleted it, or learnt that another one had
        try {
            timed(remove, [&] { profiles.Delete(); });
            std::printf("deleted %s\n", qPrintable(sharedKey));
        } catch (const RecordChangedElsewhere& error) {
            // Losing the race is an expected result, but only with this wording. Any other text is
            // reported as "wrongmessage", which makes the whole run fail.
            const bool right = error.message().contains(QLatin1String("deleted by another program"));
            std::printf("%s %s\n", right ? "conflict" : "wrongmessage", qPrintable(sharedKey));
        } catch (const DatabaseError& error) {
            std::printf("deletefailed %s %s\n", qPrintable(sharedKey), qPrintable(error.message()));
        }
        std::fflush(stdout);
    }
    // Five words a line, such as "figure add 900 4000000 9000": count, total and worst, both times
    // in nanoseconds. The coordinator ignores a figure line of any other length.
    for (const auto& [name, figure] :
         {std::pair{"add", add}, std::pair{"find", find}, std::pair{"delete", remove}})
        std::printf("figure %s %lld %lld %lld\n", name, figure.count, figure.totalNs, figure.worstNs);
    std::fflush(stdout);
    return 0;
}

// False when the script cannot be started, runs longer than two minutes or exits with a code other
// than 0.
bool Script(const QString& command, const QString& state)
{
    QProcess script;
    script.start(QStringLiteral(VITACARD_SOURCE_DIR "/tests/server/throwaway_server.sh"), {command, state});
    return script.waitForFinished(120'000) && script.exitCode() == 0;
}

// The order matters: start the server, create and seed the database, open all workers, release
// them together, and read the table only after the last one has ended.
int Coordinator(int processes, int seconds)
{
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("server"));
    if (!Script(QStringLiteral("start"), state))
        return 1;
    QFile file(QDir(state).filePath(QStringLiteral("connection")));
    file.open(QIODevice::ReadOnly);
    const QString admin = QString::fromUtf8(file.readAll()).trimmed();
    {
        PGconn* conn = PQconnectdb(admin.toUtf8().constData());
        PQclear(PQexec(conn, "CREATE DATABASE load ENCODING 'UTF8'"));
        PQfinish(conn);
    }
    // Works on a copy, because replace changes the string in place and the admin string is const.
    const QString setting =
        QString(admin).replace(QStringLiteral("dbname=postgres"), QStringLiteral("dbname=load"));
    {
        Database db;
        db.setEndProcessHook({});
        db.OpenServerDatabase(setting);
        for (int i = 0; i < SharedCards; ++i)
            Store(db.ProfileRecords(), Key(QStringLiteral("shared"), i), QStringLiteral("shared"));
    }

    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < processes; ++i) {
        auto worker = std::make_unique<QProcess>();
        // Starts this same executable. With the program's own path these make the six arguments by
        // which main recognises a worker.
        worker->start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--worker"), setting, QStringLiteral("w%1").arg(i),
                       QString::number(seconds), QString::number(i)});
        workers.push_back(std::move(worker));
    }
    // The wait ends early if a worker exits or stays silent for a minute. Reading the line here
    // also keeps "ready" out of the tally below.
    for (auto& worker : workers) {
        while (!worker->canReadLine() && worker->waitForReadyRead(60'000)) {
        }
        worker->readLine();
    }
    QElapsedTimer wall;
    wall.start();
    for (auto& worker : workers) {
        worker->write("go\n");
        // No event loop runs here, so the bytes must be pushed out explicitly.
        worker->waitForBytesWritten();
    }
    // Counts per card key, so that a card reported twice shows up as 2 and is not merged away.
    QMap<QString, int> added, deleted, conflicts;
    int wrong = 0, failed = 0, unfound = 0;
    qint64 counts[3] = {}, totals[3] = {}, worst[3] = {};
    for (auto& worker : workers) {
        worker->waitForFinished(-1);
        for (const QByteArray& raw : worker->readAllStandardOutput().split('\n')) {
            const QStringList parts = QString::fromUtf8(raw).split(u' ');
            if (parts.size() < 2)
                continue;
            if (parts[0] == QLatin1String("added"))
                ++added[parts[1]];
            else if (parts[0] == QLatin1String("deleted"))
                ++deleted[parts[1]];
            else if (parts[0] == QLatin1String("conflict"))
                ++conflicts[parts[1]];
            else if (parts[0] == QLatin1String("wrongmessage"))
                ++wrong;
            else if (parts[0] == QLatin1String("unfound"))
                ++unfound;
            else if (parts[0] == QLatin1String("failed") || parts[0] == QLatin1String("deletefailed"))
                ++failed;
            else if (parts[0] == QLatin1String("figure") && parts.size() == 5) {
                // The index must match the order of the names array used for printing: 0 add, 1
                // find, 2 delete.
                const int kind = parts[1] == QLatin1String("add")    ? 0
                                 : parts[1] == QLatin1String("find") ? 1
                                                                     : 2;
                counts[kind] += parts[2].toLongLong();
                totals[kind] += parts[3].toLongLong();
                worst[kind] = std::max(worst[kind], parts[4].toLongLong());
            }
        }
        if (worker->exitCode() != 0)
            std::fprintf(stderr, "a worker failed: %s\n", worker->readAllStandardError().constData());
    }
    const double elapsed = wall.elapsed() / 1000.0;

    // What the server holds.
    QMap<QString, int> stored;
    {
        // Reads the table directly through libpq, so the check does not depend on the data layer
        // under test.
        PGconn* conn = PQconnectdb(setting.toUtf8().constData());
        PGresult* result = PQexec(conn, "SELECT \"Name\" FROM vitacard");
        for (int row = 0; row < PQntuples(result); ++row)
            ++stored[QString::fromUtf8(PQgetvalue(result, row, 0))];
        PQclear(result);
        PQfinish(conn);
    }
    int lost = 0, twice = 0, deletedTwice = 0, deletedButThere = 0, conflictNotDeleted = 0;
    // Each comparison adds 0 or 1. A key the server does not hold has the value 0 and so counts as
    // lost.
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
        lost += stored.value(it.key()) == 0;
        twice += it.value() > 1 || stored.value(it.key()) > 1;
    }
    for (auto it = deleted.cbegin(); it != deleted.cend(); ++it) {
        deletedTwice += it.value() > 1;
        deletedButThere += stored.contains(it.key());
    }
    // A conflict claims that somebody deleted the card, so some worker must have reported that
    // deletion.
    for (auto it = conflicts.cbegin(); it != conflicts.cend(); ++it)
        conflictNotDeleted += !deleted.contains(it.key());
    int conflictCount = 0;
    for (const int n : conflicts)
        conflictCount += n;

    std::printf("%d processes for %d s on one server (%.1f s wall)\n", processes, seconds, elapsed);
    const char* names[] = {"add", "find", "delete"};
    // Rates divide by wall time, not by the requested seconds: 12,000 adds in 60.5 s print as
    // 198.3 per second. Dividing nanoseconds by 1e6 gives milliseconds, and a kind with no
    // operations prints a mean of 0.
    for (int kind = 0; kind < 3; ++kind)
        std::printf("  %-6s %8lld operations, %9.1f per second in all, mean %.3f ms, worst %.1f ms\n",
                    names[kind], counts[kind], counts[kind] / elapsed,
                    counts[kind] ? totals[kind] / 1e6 / counts[kind] : 0.0, worst[kind] / 1e6);
    std::printf(
        "  acknowledged adds %lld: lost %d, stored twice %d; failed steps %d; own card not found %d\n",
        qlonglong(added.size()), lost, twice, failed, unfound);
    std::printf(
        "  shared cards deleted %lld: deleted twice %d, still there %d; \"deleted by another program\" "
        "%d times (for a card nobody deleted: %d), a wrong message %d times\n",
        qlonglong(deleted.size()), deletedTwice, deletedButThere, conflictCount, conflictNotDeleted, wrong);
    // Must come before the function returns, because the temporary folder holding the server's
    // state is removed then.
    Script(QStringLiteral("stop"), state);
    // Own cards not found are printed above but do not affect the exit code.
    return lost || twice || deletedTwice || deletedButThere || conflictNotDeleted || wrong || failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    try {
        if (arguments.size() == 6 && arguments[1] == QLatin1String("--worker"))
            return Worker(arguments[2], arguments[3], arguments[4].toInt(), arguments[5].toInt());
        return Coordinator(arguments.size() > 1 ? arguments[1].toInt() : 20,
                           arguments.size() > 2 ? arguments[2].toInt() : 60);
    } catch (const DatabaseError& error) {
        // In a worker this text goes to its standard error, which the coordinator prints when the
        // exit code is not 0.
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
}
