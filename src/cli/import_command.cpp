#include "import_command.h"

#include "card_formats.h"
#include "format_error.h"
#include "program_folder.h"
#include "terminal.h"

#include "data/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ImportCommand::summary() const
{
    return QStringLiteral("Add the cards of a vCard or CSV file, all in one go or none.");
}

void ImportCommand::describe(QCommandLineParser& parser) const
{
    parser.addOption(FormatOption());
    parser.addOption(QCommandLineOption(QStringLiteral("dry-run"),
                                        QStringLiteral("Read the file and count what would be added and "
                                                       "skipped, but add nothing.")));
    SignIn::addOptions(parser);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The vCard or CSV file to read."));
}

void ImportCommand::run(const QCommandLineParser& parser, const ProgramFolder& folder)
{
    const CardFormat format = FormatFrom(parser);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 1)
        WrongUsage(
            QStringLiteral("name the one file to import: vitacard-cli import --format vcard|csv <file>"));
    const bool dryRun = parser.isSet(QStringLiteral("dry-run"));
    const QString path = arguments.first();
    const QString shown = QDir::toNativeSeparators(path);

    // The running program reads the cards of its file once, at its start: it would not see the new ones,
    // so an import waits until it has ended. On a server, the desktops see new cards at their next refill,
    // whoever adds them, and the folder's lock claims nothing there.
    std::unique_ptr<FolderLock> lock;
    if (!dryRun && ReadDatabaseSetting(folder.path()).engine != DatabaseEngine::Server)
        lock = folder.claim(QStringLiteral("import again"));
    ConfiguredDatabase db = folder.open();
    const QString who = SignIn::signIn(db.engine(), parser);

    QFile in(path);
    if (!QFileInfo(path).isFile() || !in.open(QIODevice::ReadOnly))
        Refuse(QStringLiteral("%1 cannot be read: %2.").arg(shown, in.errorString()));
    ProgressBar bar(QStringLiteral("Reading"), in.size(), QStringLiteral("bytes"));
    CardList cards;
    try {
        cards = ReadCards(format, in, [&bar](qint64 bytes) { bar.update(bytes); });
    } catch (const FormatError& error) {
        Refuse(QStringLiteral("%1, %2. Nothing was added.").arg(shown, error.message()));
    }
    bar.setLabel(QStringLiteral("Adding"), qint64(cards.size()), QStringLiteral("cards"));
    const ImportCounts counts =
        AddNewCards(db.engine(), cards, who, dryRun, [&bar](qint64 done) { bar.update(done); });
    bar.finish();
    if (dryRun)
        PrintResult(QStringLiteral("Would add %1 cards and skip %2 identical to stored ones (a dry run: "
                                   "nothing was added).")
                        .arg(counts.added)
                        .arg(counts.skipped));
    else
        PrintResult(QStringLiteral("Added %1 cards as %2's; skipped %3 identical to stored ones.")
                        .arg(counts.added)
                        .arg(who)
                        .arg(counts.skipped));
}
