// A program sharing one database with others, for the sharing tests: opens the program folder's database
// as the program does (the encrypted file or the server its setting names), says "ready", and waits for a
// line on its input, so that every writer's snapshot is read before anyone changes anything. Then it adds
// its own records and, one after another, deletes or changes the shared records "shared-<n>" of its
// snapshot. Each line it prints is printed only once the step is acknowledged or refused:
//   added <key> | deleted <key> | changed <key> | conflict <key>
//
// Usage: sharing_writer <program folder> <writer name> <count> <shared count> delete|change
#include "data/database.h"
#include "data/database_error.h"
#include "data/settings.h"
#include "writer_pattern.h"

#include <QDir>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void Say(const char* what, const QString& key)
{
    std::printf("%s %s\n", what, qPrintable(key));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: sharing_writer <program folder> <writer name> <count> <shared count> "
                             "delete|change\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString writer = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    const int shared = std::atoi(argv[4]);
    const bool deleting = std::string(argv[5]) == "delete";
    try {
        Database db;
        const DatabaseSetting setting = ReadDatabaseSetting(folder);
        if (setting.engine == DatabaseEngine::Server)
            db.OpenServerDatabase(setting.connection);
        else
            db.OpenDatabase(QDir(folder).filePath(DatabaseFileName), setting.password);
        RecordSet& profiles = db.ProfileRecords();
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);

        for (int sequence = 0; sequence < count; ++sequence) {
            const QString key = WriterPattern::key(writer, sequence);
            WriterPattern::store(profiles, key);
            Say("added", key);
            if (sequence >= shared)
                continue;

            const QString sharedKey = WriterPattern::key(QStringLiteral("shared"), sequence);
            profiles.MoveFirst();
            profiles.Find(QStringLiteral("Name"), sharedKey);
            if (profiles.AtEOF()) {
                Say("missing", sharedKey);
                continue;
            }
            try {
                if (deleting) {
                    profiles.Delete();
                    Say("deleted", sharedKey);
                } else {
                    profiles.SetField(QStringLiteral("age"), writer);
                    profiles.Update();
                    Say("changed", sharedKey);
                }
            } catch (const RecordChangedElsewhere&) {
                // As the windows do: the refused change is dropped, the user told.
                profiles.CancelUpdate();
                Say("conflict", sharedKey);
            }
        }
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "sharing_writer %s: %s\n", argv[2], qPrintable(error.message()));
        return 1;
    }
    return 0;
}
