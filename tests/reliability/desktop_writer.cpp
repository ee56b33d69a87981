// Another desktop on the same database server, as a process of its own: it opens the database as the
// program does and adds or deletes records through the record sets, then prints when the last change was
// committed (milliseconds since the epoch). Used by test_server_live_lists.
//
//   desktop_writer SETTING (add-card|delete-card|add-account|delete-account) NAME [more pairs...]
#include "data/database.h"
#include "data/name_list.h"

#include <QDateTime>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4 || (argc - 2) % 2 != 0) {
        std::fprintf(stderr, "usage: desktop_writer SETTING ACTION NAME [ACTION NAME]...\n");
        return 2;
    }
    try {
        Database db;
        db.setEndProcessHook([] {});
        db.OpenServerDatabase(QString::fromUtf8(argv[1]));
        for (int i = 2; i + 1 < argc; i += 2) {
            const QString action = QString::fromUtf8(argv[i]);
            const QString name = QString::fromUtf8(argv[i + 1]);
            const bool card = action.endsWith(QStringLiteral("-card"));
            RecordSet& records = card ? db.ProfileRecords() : db.AccountRecords();
            const QString field = card ? QStringLiteral("Name") : QStringLiteral("User");
            if (action.startsWith(QStringLiteral("add-"))) {
                records.AddNew();
                records.SetField(field, name);
                if (card) {
                    records.SetField(QStringLiteral("age"), QStringLiteral("40"));
                    records.SetField(QStringLiteral("Who"), QStringLiteral("other desktop"));
                }
                records.Update();
            } else {
                FindPickedName(records, field, name);
                if (records.AtEOF()) {
                    std::fprintf(stderr, "no record named %s\n", argv[i + 1]);
                    return 1;
                }
                records.Delete();
            }
        }
        std::printf("%lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        db.CloseDatabase();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
