#include "export_command.h"

#include "card_formats.h"
#include "card_store.h"
#include "program_folder.h"
#include "terminal.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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
    const CardFormat format = FormatFrom(parser);
    const bool spreadsheetSafe = parser.isSet(QStringLiteral("spreadsheet-safe"));
    if (spreadsheetSafe && format != CardFormat::Csv)
        WrongUsage(QStringLiteral("--spreadsheet-safe is for --format csv"));
    if (format == CardFormat::Vdir) {
        if (parser.positionalArguments().size() != 1 || parser.isSet(QStringLiteral("output")))
            WrongUsage(QStringLiteral("name the one folder to write: vitacard-cli export --format vdir "
                                      "<folder>"));
    } else if (!parser.positionalArguments().isEmpty()) {
        WrongUsage(QStringLiteral("export takes no file name: write to a file with --output <file>"));
    }
    const Connection db = folder.open();
    SignIn::signIn(db, parser);

    const qint64 total = CardStore::countCards(db.handle());
    ProgressBar bar(QStringLiteral("Exporting"), total, QStringLiteral("cards"));
    const auto progress = [&bar](qint64 done) { bar.update(done); };
    if (format == CardFormat::Vdir) {
        const QString dir = parser.positionalArguments().first();
        const qint64 written = ExportVdir(db.handle(), dir, progress);
        bar.finish();
        PrintNote(QStringLiteral("Exported %1 cards to the folder %2.")
                      .arg(written)
                      .arg(QDir::toNativeSeparators(dir)));
        return;
    }
    if (!parser.isSet(QStringLiteral("output"))) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
            Refuse(QStringLiteral("The standard output cannot be written."));
        ExportCards(db.handle(), format, out, progress, spreadsheetSafe);
        bar.finish();
        return;
    }
    const QString path = parser.value(QStringLiteral("output"));
    // The whole file or nothing: written beside the destination and renamed into place when complete.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        Refuse(QStringLiteral("%1 cannot be written: %2.")
                   .arg(QDir::toNativeSeparators(path), out.errorString()));
    if (!out.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        Refuse(QStringLiteral("%1 cannot be made private: %2.")
                   .arg(QDir::toNativeSeparators(path), out.errorString()));
    const qint64 written = ExportCards(db.handle(), format, out, progress, spreadsheetSafe);
    if (!out.commit())
        Refuse(QStringLiteral("%1 cannot be written: %2.")
                   .arg(QDir::toNativeSeparators(path), out.errorString()));
    bar.finish();
    PrintNote(QStringLiteral("Exported %1 cards to %2.").arg(written).arg(QDir::toNativeSeparators(path)));
}
