// The refill of an open, sorted name list after another desktop added one card, on a throwaway database
// server (its Unix socket): the time the window thread spends from the notice to the list showing the card.
// The program reads only the rows the notice names (RecordSet::RequeryRows) and replaces only the changed
// entries of the list; the baseline is the whole read it made before (RecordSet::Requery), followed by the
// same list fill. Both run on the same open database, alternately, one card each round, and the medians
// are printed.
//
// Sizes: 100,000 profile records; VITACARD_BENCH_MILLION=1 adds 1,000,000.
// Usage: bench_refill [rounds]   (7 rounds of each by default)
#include "bench_server_support.h"
#include "data/database.h"
#include "data/name_list.h"
#include "data/record_set.h"
#include "data/schema.h"
#include "data/table_changes.h"
#include "ui/simple_combo_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Lets the listener's events run until `done`, at most `ms`.
template <class Done> bool WaitFor(const Done& done, int ms = 60'000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void Measure(Bench::ThrowawayServer& server, int count, int rounds)
{
    const QString name = QStringLiteral("bench_refill_%1").arg(count);
    server.createDatabase(name);
    const QString setting = server.setting(name);
    {
        Database maker;
        maker.setEndProcessHook({});
        maker.OpenServerDatabase(setting);
    }
    std::fprintf(stderr, "Generating %d profile records on the server...\n", count);
    Bench::fillProfiles(setting, count);

    Database db;
    db.setEndProcessHook({});
    db.OpenServerDatabase(setting);
    const QString table = Schema::name(Schema::Profiles);
    RecordSet& records = db.ProfileRecords();
    SimpleComboBox box(true);
    FillNameList(records, QStringLiteral("Name"), QStringLiteral("name"), box);
    if (!WaitFor([&] { return db.hearsChanges(); })) {
        std::fprintf(stderr, "The program does not hear the server's notices.\n");
        std::exit(1);
    }
    int heard = 0;
    QObject::connect(&db.tableChanges(), &TableChanges::changedElsewhere, &box, [&] { ++heard; });
    const Bench::RawConnection other(setting);
    std::vector<double> incremental, whole;
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool inPart = round % 2 == 0;
        const QByteArray card = "Bench card " + QByteArray::number(round);
        heard = 0;
        other.exec("INSERT INTO vitacard (\"Name\") VALUES ($1)", {card}, 0);
        if (!WaitFor([&] { return heard > 0; })) {
            std::fprintf(stderr, "The other desktop's card was never told.\n");
            std::exit(1);
        }
        QElapsedTimer timer;
        timer.start();
        const TableChanges::Rows changed = db.tableChanges().take(table);
        if (inPart && !changed.all)
            records.RequeryRows(changed.rowids);
        else
            records.Requery();
        FillNameList(records, QStringLiteral("Name"), QStringLiteral("name"), box);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!box.names().contains(QString::fromLatin1(card)) || (inPart && changed.all)) {
            std::fprintf(stderr, "The list did not get the card as expected.\n");
            std::exit(1);
        }
        (inPart ? incremental : whole).push_back(ms);
    }
    std::printf("%9d cards: told rows %8.2f ms, whole read %8.2f ms (median of %d each; ratio %.1fx)\n",
                count, Median(incremental), Median(whole), rounds,
                Median(whole) / std::max(Median(incremental), 1e-3));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    Bench::ThrowawayServer server;
    std::vector<int> sizes{100'000};
    if (qEnvironmentVariableIntValue("VITACARD_BENCH_MILLION") == 1)
        sizes.push_back(1'000'000);
    for (const int count : sizes)
        Measure(server, count, rounds);
    return 0;
}
