/*
 * Opens the configured database and prints a short report, by one of two routes: a server database
 * is counted and described through its engine, a file is also checked for integrity through its
 * SQLite handle. The report goes to stdout line by line, and problems found in a file become a
 * failure once all of it is out.
 */
#include "check_command.h"

#include "encrypted_copy.h"
#include "program_folder.h"

#include "data/postgres_engine.h"

#include <QDir>

QString CheckCommand::summary() const
{
    return QStringLiteral("Open the database as Vitacard does, check it, and count its cards and accounts.");
}

// Nothing to add: --folder and --help come from describeCommand().
void CheckCommand::describe(QCommandLineParser&) const {}

void CheckCommand::run(const QCommandLineParser&, const ProgramFolder& folder)
{
    ConfiguredDatabase db = folder.open();
    if (db.onServer()) {
        // The server keeps its own pages whole (and its checksums, where the cluster has them); what a
        // tool can check here is that the tables are Vitacard's, which opening has done.
        PostgresEngine& server = db.server();
        PrintResult(QStringLiteral("Database:  %1").arg(db.description()));
        PrintResult(QStringLiteral("Tables:    ok (Vitacard's columns)"));
        PrintResult(QStringLiteral("Cards:     %1").arg(server.countRows(ProfileTable())));
        PrintResult(QStringLiteral("Accounts:  %1").arg(server.countRows(AccountTable())));
        PrintResult(QStringLiteral("Server:    %1").arg(server.connectionSummary()));
        return;
    }
    sqlite3* handle = db.file().handle();
    const QStringList problems = IntegrityProblems(handle);
    // The figures are read even when problems were found, so the report has the same lines either
    // way.
    const DatabaseFigures figures = ReadFigures(handle);
    PrintResult(QStringLiteral("Database:  %1").arg(QDir::toNativeSeparators(folder.databasePath())));
    PrintResult(QStringLiteral("Integrity: %1")
                    .arg(problems.isEmpty() ? QStringLiteral("ok") : problems.join(QStringLiteral("; "))));
    PrintResult(QStringLiteral("Cards:     %1").arg(figures.cards));
    PrintResult(QStringLiteral("Accounts:  %1").arg(figures.accounts));
    PrintResult(QStringLiteral("Cipher:    %1").arg(CipherDescription(handle)));
    // Last on purpose: Refuse() throws, so an earlier call would cut off the report. The exit code
    // then tells a script of the damage.
    if (!problems.isEmpty())
        Refuse(QStringLiteral("The database %1 is damaged: restore a backup (vitacard-cli backup makes one).")
                   .arg(QDir::toNativeSeparators(folder.databasePath())));
}
