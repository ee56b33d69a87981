// A writer for the reliability tests: opens the program folder's database as the program does (creating
// it, as a first run does, when there is none) and adds
// profile records through the shared profile record set, one after the other. After each Update returns it
// prints the record's key on a line of its own and flushes, so the parent knows which stores were
// acknowledged.
//
// Usage: reliability_writer <program folder> <writer name> <count>   (count 0: until killed)
#include "data/database.h"
#include "data/database_error.h"
#include "writer_pattern.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: reliability_writer <program folder> <writer name> <count>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString writer = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    try {
        Database db;
        db.OpenProgramDatabase(folder);
        RecordSet& profiles = db.ProfileRecords();
        for (int sequence = 0; count == 0 || sequence < count; ++sequence) {
            const QString key = WriterPattern::key(writer, sequence);
            WriterPattern::store(profiles, key);
            const QByteArray line = key.toUtf8() + '\n';
            std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
            std::fflush(stdout);
        }
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "reliability_writer %s: %s\n", argv[2], qPrintable(error.message()));
        return 1;
    }
    return 0;
}
