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
    SignIn::addOptions(parser);
}

void ExportCommand::run(const QCommandLineParser& parser, const ProgramFolder& folder)
{
    const CardFormat format = FormatFrom(parser);
    if (!parser.positionalArguments().isEmpty())
        WrongUsage(QStringLiteral("export takes no file name: write to a file with --output <file>"));
    const Connection db = folder.open();
    SignIn::signIn(db, parser);

    // Counting reads (decrypts) the whole table once more: only for a bar that is drawn.
    const qint64 total = Terminal::stderrIsTerminal() ? CardStore::countCards(db.handle()) : 0;
    ProgressBar bar(QStringLiteral("Exporting"), total, QStringLiteral("cards"));
    const auto progress = [&bar](qint64 done) { bar.update(done); };
    if (!parser.isSet(QStringLiteral("output"))) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
            Refuse(QStringLiteral("The standard output cannot be written."));
        ExportCards(db.handle(), format, out, progress);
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
    const qint64 written = ExportCards(db.handle(), format, out, progress);
    if (!out.commit())
        Refuse(QStringLiteral("%1 cannot be written: %2.")
                   .arg(QDir::toNativeSeparators(path), out.errorString()));
    bar.finish();
    PrintNote(QStringLiteral("Exported %1 cards to %2.").arg(written).arg(QDir::toNativeSeparators(path)));
}
