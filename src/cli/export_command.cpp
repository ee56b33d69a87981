/*
 * Writes all cards as one stream to a file or the standard output, or as a folder with one file
 * per card. run settles the format and the destination first, then opens the database, signs in
 * and only then reads cards. ExportVdir and ExportCards do the writing and report through
 * callbacks that drive one progress bar. The three destinations differ in how they end: a result
 * line for the folder, a note for the standard output, and a commit before the result line for a
 * file.
 */
#include "export_command.h"

#include "card_formats.h"
#include "program_folder.h"
#include "terminal.h"

#include "data/safe_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

QString ExportCommand::summary() const
{
    return QStringLiteral("Write every card to a vCard 4.0 or CSV file (or the standard output).");
}

void ExportCommand::describe(QCommandLineParser& parser) const
{
    parser.addOption(FormatOption());
    parser.addOption(QCommandLineOption(QStringLiteral("output"),
                                        QStringLiteral("Write to <file> (readable by you only; replaced when "
                                                       "it exists) instead of the standard output."),
                                        QStringLiteral("file")));
    parser.addOption(QCommandLineOption(QStringLiteral("spreadsheet-safe"),
                                        QStringLiteral("CSV for a spreadsheet: put a ' before each value "
                                                       "that it would take for a formula (one starting "
                                                       "with =, +, -, @, a tab or a carriage return).")));
    SignIn::addOptions(parser);
    parser.addPositionalArgument(
        QStringLiteral("folder"),
        QStringLiteral("With --format vdir: the folder to write, one file per card."),
        QStringLiteral("[folder]"));
}

void ExportCommand::run(const QCommandLineParser& parser, const ProgramFolder& folder)
{
    // All checks of the command line come before the database is opened, so wrong usage never
    // leads to a sign-in.
    const CardFormat format = FormatFrom(parser);
    const bool spreadsheetSafe = parser.isSet(QStringLiteral("spreadsheet-safe"));
    if (spreadsheetSafe && format != CardFormat::Csv)
        WrongUsage(QStringLiteral("--spreadsheet-safe is for --format csv"));
    // The vdir format needs exactly one folder as its argument and takes no --output; the other
    // formats are the reverse and take no argument at all.
    if (format == CardFormat::Vdir) {
        if (parser.positionalArguments().size() != 1 || parser.isSet(QStringLiteral("output")))
            WrongUsage(QStringLiteral("name the one folder to write: vitacard-cli export --format vdir "
                                      "<folder>"));
    } else if (!parser.positionalArguments().isEmpty()) {
        WrongUsage(QStringLiteral("export takes no file name: write to a file with --output <file>"));
    }
    // A destination that cannot be written is refused before anything is asked.
    std::optional<SafeOutputFile> out;
    // out stays empty without --output, and that emptiness is what later selects the standard
    // output. The path is made absolute here, so the destination no longer depends on the working
    // directory.
    if (parser.isSet(QStringLiteral("output")))
        out.emplace(QFileInfo(parser.value(QStringLiteral("output"))).absoluteFilePath(), folder.path(),
                    SafeOutputFile::Existing::Replace, QStringLiteral(".vitacard-export-"));
    ConfiguredDatabase db = folder.open();
    // Sign-in stands before both export paths, so no card is read until it has returned.
    SignIn::signIn(db.engine(), parser);

    // Starts with a total of 0; the callback below sets the real number once the cards have been
    // counted. Both callbacks refer to this bar, so it must outlive the export calls.
    ProgressBar bar(QStringLiteral("Exporting"), 0, QStringLiteral("cards"));
    const auto progress = [&bar](qint64 done) { bar.update(done); };
    // Counting reads (decrypts) the whole table once more: only for a bar that is drawn.
    std::function<void(qint64)> total;
    if (Terminal::stderrIsTerminal())
        total = [&bar](qint64 cards) {
            bar.setLabel(QStringLiteral("Exporting"), cards, QStringLiteral("cards"));
        };
    // Takes only the progress callback: no total is passed, so the bar keeps its first label.
    // spreadsheetSafe is necessarily false here, because the check above allows it for CSV alone.
    if (format == CardFormat::Vdir) {
        const QString dir = parser.positionalArguments().first();
        const qint64 written = ExportVdir(db.engine(), dir, folder.path(), progress);
        bar.finish();
        PrintResult(QStringLiteral("Exported %1 to the folder %2.")
                        .arg(Counted(written, QStringLiteral("card"), QStringLiteral("cards")),
                             QDir::toNativeSeparators(dir)));
        return;
    }
    if (!out) {
        QFile standardOutput;
        // Unbuffered, so the data does not wait in a buffer of QFile's own. Closing a QFile opened
        // on an existing FILE* only flushes it, so stdout stays open when this object goes.
        if (!standardOutput.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
            Refuse(QStringLiteral("The standard output cannot be written."));
        const qint64 written =
            ExportCards(db.engine(), format, standardOutput, progress, total, spreadsheetSafe);
        // The bar is ended before the closing line is printed, so that the two do not run into
        // each other on the terminal.
        bar.finish();
        // The data is on stdout: the result line goes apart from it.
        PrintNote(QStringLiteral("Exported %1.")
                      .arg(Counted(written, QStringLiteral("card"), QStringLiteral("cards"))));
        return;
    }
    // The whole file or nothing: written beside the destination and renamed into place when complete.
    const QString path = out->destination();
    // An exception here skips the commit, so a half-written export never takes the place of an
    // older file.
    const qint64 written = ExportCards(db.engine(), format, out->file(), progress, total, spreadsheetSafe);
    // The success message comes after this, so it is printed only once the file stands under its
    // final name.
    out->commit();
    bar.finish();
    PrintResult(QStringLiteral("Exported %1 to %2.")
                    .arg(Counted(written, QStringLiteral("card"), QStringLiteral("cards")),
                         QDir::toNativeSeparators(path)));
}
