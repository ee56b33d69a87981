#include "export_command.h"

#include "card_formats.h"
#include "card_store.h"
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
    SignIn::addOptions(parser);
}

void ExportCommand::run(const QCommandLineParser& parser, const ProgramFolder& folder)
{
    const CardFormat format = FormatFrom(parser);
    if (!parser.positionalArguments().isEmpty())
        WrongUsage(QStringLiteral("export takes no file name: write to a file with --output <file>"));
    // A destination that cannot be written is refused before anything is asked.
    std::optional<SafeOutputFile> out;
    if (parser.isSet(QStringLiteral("output")))
        out.emplace(QFileInfo(parser.value(QStringLiteral("output"))).absoluteFilePath(), folder.path(),
                    SafeOutputFile::Existing::Replace, QStringLiteral(".vitacard-export-"));
    const Connection db = folder.open();
    SignIn::signIn(db, parser);

    const qint64 total = CardStore::countCards(db.handle());
    ProgressBar bar(QStringLiteral("Exporting"), total, QStringLiteral("cards"));
    const auto progress = [&bar](qint64 done) { bar.update(done); };
    if (!out) {
        QFile standardOutput;
        if (!standardOutput.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
            Refuse(QStringLiteral("The standard output cannot be written."));
        const qint64 written = ExportCards(db.handle(), format, standardOutput, progress);
        bar.finish();
        // The data is on stdout: the result line goes apart from it.
        PrintNote(QStringLiteral("Exported %1.")
                      .arg(Counted(written, QStringLiteral("card"), QStringLiteral("cards"))));
        return;
    }
    // The whole file or nothing: written beside the destination and renamed into place when complete.
    const QString path = out->destination();
    const qint64 written = ExportCards(db.handle(), format, out->file(), progress);
    out->commit();
    bar.finish();
    PrintResult(QStringLiteral("Exported %1 to %2.")
                    .arg(Counted(written, QStringLiteral("card"), QStringLiteral("cards")),
                         QDir::toNativeSeparators(path)));
}
