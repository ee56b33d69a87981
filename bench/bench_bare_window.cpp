// The baseline of the whole-process start-up benchmark: the plainest Qt program that does what the
// program must before its sign-in window: it reads the password setting beside it, opens the encrypted
// database with the same key derivation and settings, reads every account, and shows a window titled as
// the sign-in window is, with a label and a text box. Usage: bench_bare_window PROGRAM_FOLDER
#include "data/connection.h"
#include "data/settings.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_bare_window PROGRAM_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    sqlite3* db = nullptr;
    const QByteArray path = (folder + QStringLiteral("/vitacard.db")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        return 1;
    ApplyCipherSettings(db, ReadDatabasePassword(folder));
    ApplyDurabilitySettings(db);
    // The accounts into one buffer, each field's bytes after the other.
    std::string accounts;
    std::vector<std::size_t> ends;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid, User, Pass, Question, Answer FROM Login ORDER BY rowid", -1,
                           &select, nullptr) != SQLITE_OK)
        return 1;
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 1; i <= 4; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, i));
            accounts.append(text ? text : "", std::size_t(sqlite3_column_bytes(select, i)));
            ends.push_back(accounts.size());
        }
    }
    sqlite3_finalize(select);
    if (ends.empty())
        return 1;

    // What any sign-in window shows: a line of text and a box to type into (so that the fonts are loaded, as
    // every window with text needs them).
    QWidget window;
    window.setWindowTitle(QStringLiteral("Login"));
    auto* label = new QLabel(QStringLiteral("User Name:"), &window);
    label->move(10, 10);
    auto* box = new QLineEdit(&window);
    box->move(10, 40);
    window.resize(400, 250);
    window.show();
    const int code = application.exec();
    sqlite3_close_v2(db);
    return code;
}
