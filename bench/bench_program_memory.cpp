#include "bench_program_memory.h"

#include "bench_program_fixture.h"
#include "bench_support.h"
#include "data/database_error.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

namespace BenchProgram {

using namespace Bench;

// In a fresh process, on the program folder the parent made: the resident memory of Qt alone; the peak
// up to the main window (the sign-in's Argon2id verification included); then, from the sign-in on, the
// peak up to the search window shown with its list filled, the peak after one search (which starts the
// page view), and the resident memory at the end.
int peakMemoryChild(int count, const QString& folder)
{
    madeFolders().emplace(count, folder);
    const long base = processStatusKiB("VmRSS");
    Run run(count);
    run.startAndSignIn();
    const long signedIn = processStatusKiB("VmHWM");
    resetPeakMemory();
    run.pressShortcut(Qt::Key_S);
    settle();
    const long listed = processStatusKiB("VmHWM");
    SimpleComboBox* list = run.nameList(WindowName::Form2);
    list->setText(LastName);
    QTest::keyClick(list->lineEdit(), Qt::Key_Return);
    settle();
    const long searched = processStatusKiB("VmHWM");
    std::printf("%ld %ld %ld %ld %ld %lld\n", base, signedIn, listed, searched, processStatusKiB("VmRSS"),
                static_cast<long long>(sqlite3_memory_used() / 1024));
    std::fflush(stdout);
    return 0;
}

void reportPeakMemory(const std::vector<int>& sizes)
{
    std::printf(
        "\nMemory (resident KiB). Qt alone: the process before the program starts. Signed in: the peak up to "
        "the main\nwindow, which includes the 64 MiB that the Argon2id verification uses by design for a "
        "moment. From the\nsign-in on: the peak up to the search window with its list filled, the peak "
        "after one search (which\nstarts the page view), the resident memory at the end, and of that what "
        "SQLite holds (its page cache\nfills up to 2 MB). Growth: the growth of the peak after the search "
        "over the smallest size, divided by\nthe raw data's growth.\n");
    std::printf("%10s %10s %10s %10s %12s %13s %10s %8s %8s %11s\n", "records", "raw data", "Qt alone",
                "signed in", "list filled", "after search", "at end", "SQLite", "growth", "per record");
    long firstPeak = 0;
    std::int64_t firstRaw = 0;
    for (const int size : sizes) {
        const std::int64_t raw = rawDataBytes(databaseOf(size));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--peak-memory"), QString::number(size), programFolderWith(size)});
        child.waitForFinished(-1);
        const QList<QByteArray> figures =
            child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        if (child.exitCode() != 0 || figures.size() != 6) {
            std::printf("%10d  the measurement failed\n", size);
            continue;
        }
        long f[6];
        for (int i = 0; i < 6; ++i)
            f[i] = figures[i].toLong();
        std::printf("%10d %10lld %10ld %10ld %12ld %13ld %10ld %8ld", size,
                    static_cast<long long>(raw / 1024), f[0], f[1], f[2], f[3], f[4], f[5]);
        if (size == sizes.front()) {
            firstPeak = f[3];
            firstRaw = raw;
            std::printf(" %8s %11s\n", "-", "-");
            continue;
        }
        const double grown = double(f[3] - firstPeak) * 1024;
        std::printf(" %8.2f %11.0f\n", grown / double(raw - firstRaw), grown / (size - sizes.front()));
    }
    std::fflush(stdout);
}

} // namespace BenchProgram
