// vitacard-cli's readers on input made to hurt them: the time to read (or refuse) a file grows with its
// size, not its square, and one huge line costs a few times its size in memory. No baseline: the figures
// at doubling sizes are the measure (the time per byte stays the same).
//
// build/bench/bench_hostile_input prints the peak memory of importing 16 MiB lines of several kinds first.
#include "bench_support.h"

#include "cli/card_formats.h"
#include "data/connection.h"
#include "data/sqlcipher_engine.h"
#include "formats/format_error.h"
#include "formats/vcard_format.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A 2.1 quoted-printable property whose soft line breaks go on and on, with no ":" anywhere: refused at
// its end, after every line has been joined.
QByteArray quotedPrintableWithoutColon(qint64 bytes)
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE=\r\n";
    const QByteArray line = QByteArray(72, 'a') + "=\r\n";
    while (text.size() < bytes)
        text += line;
    return text;
}

void readOrRefuse(benchmark::State& state, const QByteArray& text)
{
    for (auto _ : state) {
        QByteArray copy = text;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        try {
            benchmark::DoNotOptimize(VCard::read(buffer));
        } catch (const FormatError&) {
        }
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void quotedPrintable(benchmark::State& state)
{
    readOrRefuse(state, quotedPrintableWithoutColon(state.range(0)));
}

// The peak resident memory (KiB) of a fresh process that imports `text` in `format` into a new database,
// as `import` does after the sign-in.
long peakOfImport(CardFormat format, const std::function<QByteArray()>& make, qint64& size)
{
    const QString folder = Bench::scratchFolder();
    const QString file = QDir(folder).filePath(QStringLiteral("hostile-input"));
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        // Made and freed before the fork, so that the child's peak is its own.
        size = out.write(make());
    }
    const QString database = QDir(folder).filePath(QStringLiteral("hostile-input.db"));
    QFile::remove(database);
    Connection::create(database, Bench::Password);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        try {
            const Connection db = Connection::open(database, Bench::Password);
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            const std::unique_ptr<CardSource> cards = FileCards(format, in);
            SqlCipherEngine engine(db.handle());
            ImportCards(engine, *cards, QStringLiteral("bench"), false);
        } catch (const FormatError&) {
        }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

constexpr int HugeLine = 16 * 1024 * 1024 - 64;

void printPeaks()
{
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    const QByteArray end = "\r\nEND:VCARD\r\n";
    const QByteArray header = "name,age,address,phone,email,sex\r\n";
    const struct
    {
        const char* what;
        CardFormat format;
        std::function<QByteArray()> make;
    } inputs[] = {
        {"a vCard name of one 16 MiB line", CardFormat::VCard,
         [&] { return card + "FN:" + QByteArray(HugeLine, 'a') + end; }},
        {"a vCard line of 16 MiB of parameters (FN;a;a;...)", CardFormat::VCard,
         [&] { return card + "FN" + QByteArray(";a").repeated(HugeLine / 2) + ":x" + end; }},
        {"a vCard line of 16 MiB of TYPE values", CardFormat::VCard,
         [&] { return card + "TEL;TYPE=a" + QByteArray(",a").repeated(HugeLine / 2) + ":x" + end; }},
        {"a CSV record of 16 MiB of commas", CardFormat::Csv,
         [&] { return header + QByteArray(HugeLine, ',') + "\r\n"; }},
        {"a CSV name of one 16 MiB line", CardFormat::Csv,
         [&] { return header + QByteArray(HugeLine, 'a') + ",,,,,\r\n"; }},
    };
    for (const auto& input : inputs) {
        qint64 size = 0;
        const long peak = peakOfImport(input.format, input.make, size);
        std::printf("peak memory importing %s: %ld KiB (the file: %lld KiB)\n", input.what, peak,
                    static_cast<long long>(size / 1024));
    }
}

} // namespace

int main(int argc, char** argv)
{
    printPeaks();
    benchmark::RegisterBenchmark("quoted_printable_without_colon", quotedPrintable)
        ->Arg(100 << 10)
        ->Arg(200 << 10)
        ->Arg(400 << 10)
        ->Arg(800 << 10)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
