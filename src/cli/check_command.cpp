#include "check_command.h"

#include "card_store.h"
#include "encrypted_copy.h"
#include "program_folder.h"

#include <QDir>

QString CheckCommand::summary() const
{
    return QStringLiteral("Open the database as Vitacard does, check it, and count its cards and accounts.");
}

void CheckCommand::describe(QCommandLineParser&) const {}

void CheckCommand::run(const QCommandLineParser&, const ProgramFolder& folder)
{
    const Connection db = folder.open();
    const QStringList problems = IntegrityProblems(db.handle());
    const DatabaseFigures figures = ReadFigures(db.handle());
    PrintResult(QStringLiteral("Database:  %1").arg(QDir::toNativeSeparators(folder.databasePath())));
    PrintResult(QStringLiteral("Integrity: %1")
                    .arg(problems.isEmpty() ? QStringLiteral("ok") : problems.join(QStringLiteral("; "))));
    PrintResult(QStringLiteral("Cards:     %1").arg(figures.cards));
    PrintResult(QStringLiteral("Accounts:  %1").arg(figures.accounts));
    PrintResult(QStringLiteral("Cipher:    %1").arg(CipherDescription(db.handle())));
    if (!problems.isEmpty())
        Refuse(QStringLiteral("The database %1 is damaged: restore a backup (vitacard-cli backup makes one).")
                   .arg(QDir::toNativeSeparators(folder.databasePath())));
}
