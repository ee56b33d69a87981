// The long form of the crash-safety test, run by scripts/soak-crash-safety (not by CI): many rounds of
// writers killed with SIGKILL at random moments on one database, two writers at once in every fifth round.
// After each round every acknowledged record must be there, no record may be half stored, and the
// integrity check must say "ok". Prints the figures at the end; exits 1 at the first fault.
//
// Usage: crash_soak <reliability_writer> [rounds (200)]
#include "support/test_program.h"
#include "writer_check.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: crash_soak <reliability_writer> [rounds]\n");
        return 2;
    }
    const QString writerProgram = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    std::printf("crash soak: %d rounds, seed %u\n", rounds, seed);

    TestProgram program;
    QStringList acknowledged;
    QElapsedTimer clock;
    clock.start();
    int whileOpening = 0;
    for (int round = 0; round < rounds; ++round) {
        const int count = round % 5 == 4 ? 2 : 1;
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 0; w < count; ++w) {
            writers.push_back(std::make_unique<QProcess>());
            writers.back()->start(
                writerProgram,
                {program.folder(), QStringLiteral("r%1w%2").arg(round).arg(w), QStringLiteral("0")});
            if (!writers.back()->waitForStarted()) {
                std::fprintf(stderr, "round %d: the writer did not start\n", round);
                return 1;
            }
        }
        std::vector<QByteArray> output(writers.size());
        if (round % 7 == 3) {
            // Now and then while the database is still being opened.
            ++whileOpening;
            QThread::msleep(random.bounded(300));
        } else {
            // Otherwise once the first writer stores, and a moment more.
            while (!output[0].contains('\n') && writers[0]->waitForReadyRead(20'000))
                output[0] += writers[0]->readAllStandardOutput();
            QThread::msleep(random.bounded(1, 150));
        }
        for (std::size_t w = 0; w < writers.size(); ++w) {
            writers[w]->kill();
            writers[w]->waitForFinished(20'000);
            output[w] += writers[w]->readAllStandardOutput();
            acknowledged += AcknowledgedKeys(output[w]);
        }
        const QString problem = CheckWriterRecords(program, acknowledged);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "round %d: %s\n", round, qPrintable(problem));
            return 1;
        }
        if ((round + 1) % 20 == 0)
            std::printf("  %d rounds, %lld records acknowledged\n", round + 1, qint64(acknowledged.size()));
        std::fflush(stdout);
    }
    std::printf("crash soak passed: %d rounds (%d with two writers, %d killed while opening), %lld records "
                "acknowledged and found, %.1f s\n",
                rounds, rounds / 5, whileOpening, qint64(acknowledged.size()), clock.elapsed() / 1000.0);
    return 0;
}
