/*
 * Reads cards from a file or a folder of .vcf files and adds them to the database, or merely
 * counts them in a dry run. The arguments are checked first, then the folder is claimed, the
 * database opened and the account signed in, and after that the path is looked at. The reading is
 * a chain: the file, a decoder if one is needed, and a card source, from which ImportCards takes
 * the cards while it reports progress to the bar.
 */
#include "import_command.h"

#include "card_formats.h"
#include "formats/format_error.h"
#include "program_folder.h"
#include "terminal.h"

#include "data/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <optional>

QString ImportCommand::summary() const
{
    return QStringLiteral("Add the cards of a vCard or CSV file, all in one go or none.");
}

void ImportCommand::describe(QCommandLineParser& parser) const
{
    parser.addOption(FormatOption());
    parser.addOption(QCommandLineOption(QStringLiteral("encoding"),
                                        QStringLiteral("The character set of a CSV file that is not UTF-8, "
                                                       "such as windows-1252 (what Outlook and Excel write "
                                                       "in Western Europe)."),
                                        QStringLiteral("name")));
    parser.addOption(QCommandLineOption(QStringLiteral("dry-run"),
                                        QStringLiteral("Read the file and count what would be added and "
                                                       "skipped, but add nothing.")));
    SignIn::addOptions(parser);
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The vCard or CSV file to read (with --format vdir, the "
                                                "folder)."));
}

void ImportCommand::run(const QCommandLineParser& parser, const ProgramFolder& folder)
{
    const CardFormat format = FormatFrom(parser);
    const QStringList arguments = parser.positionalArguments();
    // maxArguments() sets an upper bound alone, so a call without a file has to be turned down
    // here.
    if (arguments.size() != 1)
        WrongUsage(QStringLiteral(
            "name the one file to import: vitacard-cli import --format vcard|csv|vdir <file>"));
    const QString encoding = parser.value(QStringLiteral("encoding"));
    // An absent --encoding and an empty one both give the empty text, so both pass for all
    // formats.
    if (!encoding.isEmpty() && format != CardFormat::Csv)
        WrongUsage(QStringLiteral("--encoding is for --format csv (a vCard file names its own character "
                                  "set)"));
    std::optional<QStringDecoder> decoder;
    // The decoder stays unset for UTF-8 in any letter case, and the file then goes to the reader
    // as it is.
    if (!encoding.isEmpty() && encoding.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0) {
        decoder.emplace(encoding.toLatin1().constData());
        // Checked this early so that a mistyped name ends the command before the folder is claimed
        // or a password asked for.
        if (!decoder->isValid())
            WrongUsage(QStringLiteral("the character set \"%1\" is not known (windows-1252 and "
                                      "iso-8859-15 are, for instance)")
                           .arg(encoding));
    }
    const bool dryRun = parser.isSet(QStringLiteral("dry-run"));
    const QString path = arguments.first();
    const QString shown = QDir::toNativeSeparators(path);

    // The running program reads the cards of its file once, at its start: it would not see the new ones,
    // so an import waits until it has ended. On a server, the desktops see new cards at their next refill,
    // whoever adds them, and the folder's lock claims nothing there.
    std::unique_ptr<FolderLock> lock;
    // A dry run adds nothing, so it needs no claim and can run beside the program. The claim comes
    // before open() because it also finishes an interrupted change of key. The lock is declared
    // before the database, so on return the database is closed first and the folder released after
    // it.
    if (!dryRun && ReadDatabaseSetting(folder.path()).engine != DatabaseEngine::Server)
        lock = folder.claim(QStringLiteral("import again"));
    ConfiguredDatabase db = folder.open();
    const QString who = SignIn::signIn(db.engine(), parser);

    const QFileInfo info(path);
    if (!info.exists())
        Refuse(QStringLiteral("%1 does not exist.").arg(shown));
    // The test turns round with the format: vdir needs a folder, while vcard and csv refuse one.
    if (format == CardFormat::Vdir ? !info.isDir() : info.isDir())
        Refuse(
            format == CardFormat::Vdir
                ? QStringLiteral("%1 is not a folder: --format vdir reads a folder of .vcf files.").arg(shown)
                : QStringLiteral("%1 is a folder, not a file (a folder of .vcf files is read with "
                                 "--format vdir).")
                      .arg(shown));
    // The card source gets this object's address and fills it while reading, so it is declared
    // ahead of the source and outlives it.
    ReadReport report;
    std::optional<ProgressBar> bar;
    // The cards go into the transaction as they are read: a file of any size costs no more memory than
    // the reader's buffer, and one that turns out bad on the way adds nothing.
    QFile in(path);
    // The order of these locals matters: the source may read from the decoded text, which reads
    // from the file, and destruction runs in reverse.
    std::optional<DecodedText> decoded;
    std::unique_ptr<CardSource> cards;
    const QString doing = dryRun ? QStringLiteral("Reading") : QStringLiteral("Adding");
    if (format == CardFormat::Vdir) {
        cards = VdirCards(path, &report);
        bar.emplace(doing, VdirFileCount(path), QStringLiteral("files"));
    } else {
        if (!in.open(QIODevice::ReadOnly))
            Refuse(QStringLiteral("%1 cannot be read: %2.").arg(shown, in.errorString()));
        if (decoder) {
            // The readers take UTF-8 only.
            decoded.emplace(in, *decoder);
            cards = FileCards(format, *decoded, &report, &in);
        } else {
            cards = FileCards(format, in, &report);
        }
        // The total is the size before decoding: a windows-1252 file of 1,000 bytes counts as
        // 1,000, however long its UTF-8 text is.
        bar.emplace(doing, in.size(), QStringLiteral("bytes"));
    }
    ImportCounts counts;
    try {
        counts = ImportCards(db.engine(), *cards, who, dryRun, [&bar](qint64 done) { bar->update(done); });
    } catch (const FormatError& error) {
        // Wiped first so that the message stands alone. Exceptions of other types pass through,
        // and the bar's destructor wipes it then.
        bar->finish();
        // Asked before the general message, so that undecodable text is reported as a wrong
        // character set and not as a malformed card.
        if (decoded && decoded->failed())
            Refuse(QStringLiteral("%1 is not text in the character set %2.").arg(shown, encoding));
        Refuse(QStringLiteral("%1, %2. Nothing was added.").arg(shown, error.message()));
    }
    bar->finish();
    if (dryRun)
        PrintResult(QStringLiteral("Would add %1 and skip %2 identical to stored ones (a dry run: "
                                   "nothing was added).")
                        .arg(CardCount(counts.added))
                        .arg(counts.skipped));
    else
        PrintResult(QStringLiteral("Added %1 as %2's; skipped %3 identical to stored ones.")
                        .arg(CardCount(counts.added), who)
                        .arg(counts.skipped));
    for (const QString& sentence : report.sentences())
        PrintResult(sentence);
}
