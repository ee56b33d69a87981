#include "command.h"

#include "backup_command.h"
#include "check_command.h"
#include "copy_command.h"
#include "export_command.h"
#include "import_command.h"
#include "program_folder.h"
#include "rekey_command.h"

#include "data/database_error.h"

#include <QDir>
#include <cstdio>

namespace {

const QString ProgramName = QStringLiteral("vitacard-cli");

QCommandLineOption folderOption()
{
    return QCommandLineOption(QStringLiteral("folder"),
                              QStringLiteral("Work on the program folder <dir> (default: the folder this "
                                             "program lies in)."),
                              QStringLiteral("dir"));
}

QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Show this help and end."));
}

void write(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString overview(const std::vector<std::unique_ptr<Command>>& commands)
{
    QString text =
        QStringLiteral("Usage: %1 [--folder <dir>] <command> [options]\n"
                       "Vitacard's command-line companion: checks, exports, imports, backs up, "
                       "restores and re-keys the cards of a Vitacard program folder, and copies them to a "
                       "database server.\n\nCommands:\n")
            .arg(ProgramName);
    for (const auto& command : commands)
        text += QStringLiteral("  %1  %2\n").arg(command->name(), -8).arg(command->summary());
    text += QStringLiteral("\nOptions:\n  --folder <dir>  Work on the program folder <dir> (default: the "
                           "folder this program lies in).\n  -h, --help      Show this help and end.\n\n"
                           "\"%1 <command> --help\" tells more about a command. Exit codes: 0 done, 1 "
                           "refused (nothing changed), 2 wrong usage.\n")
                .arg(ProgramName);
    return text;
}

int fail(int code, const QString& message)
{
    write(stderr, ProgramName + QStringLiteral(": ") + message + u'\n');
    return code;
}

} // namespace

void Refuse(const QString& message)
{
    throw CommandFailure(ExitCode::Refused, message);
}

void WrongUsage(const QString& message)
{
    throw CommandFailure(ExitCode::WrongUsage, message);
}

void PrintResult(const QString& text)
{
    write(stdout, text + u'\n');
}

void PrintNote(const QString& text)
{
    write(stderr, text + u'\n');
}

std::vector<std::unique_ptr<Command>> AllCommands()
{
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<CheckCommand>());
    commands.push_back(std::make_unique<ExportCommand>());
    commands.push_back(std::make_unique<ImportCommand>());
    commands.push_back(std::make_unique<BackupCommand>());
    commands.push_back(std::make_unique<RestoreCommand>());
    commands.push_back(std::make_unique<RekeyCommand>());
    commands.push_back(std::make_unique<CopyCommand>());
    return commands;
}

int RunCommandLine(const QStringList& arguments, const QString& defaultFolder)
{
    const auto commands = AllCommands();

    // The options before the command's name are the program's; everything after it is the command's.
    QCommandLineParser top;
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    top.addOption(folderOption());
    top.addOption(helpOption());
    top.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."));
    if (!top.parse(arguments))
        return fail(ExitCode::WrongUsage,
                    top.errorText() + QStringLiteral(" (see %1 --help)").arg(ProgramName));
    if (top.isSet(QStringLiteral("help"))) {
        write(stdout, overview(commands));
        return ExitCode::Success;
    }
    QStringList rest = top.positionalArguments();
    if (rest.isEmpty())
        return fail(
            ExitCode::WrongUsage,
            QStringLiteral(
                "name a command: check, export, import, backup, restore, rekey or copy (see %1 --help)")
                .arg(ProgramName));
    const QString name = rest.takeFirst();
    Command* command = nullptr;
    for (const auto& c : commands)
        if (c->name() == name)
            command = c.get();
    if (!command)
        return fail(ExitCode::WrongUsage,
                    QStringLiteral("there is no command \"%1\" (see %2 --help)").arg(name, ProgramName));

    QCommandLineParser parser;
    parser.setApplicationDescription(command->summary());
    parser.addOption(folderOption());
    parser.addOption(helpOption());
    command->describe(parser);
    const QString usage = QStringLiteral("%1 %2").arg(ProgramName, name);
    if (!parser.parse(QStringList{usage} + rest))
        return fail(ExitCode::WrongUsage,
                    parser.errorText() + QStringLiteral(" (see %1 %2 --help)").arg(ProgramName, name));
    if (parser.isSet(QStringLiteral("help"))) {
        QString help = parser.helpText();
        // The parser names the program alone; the usage line names the command too.
        const qsizetype options = help.indexOf(QLatin1String("[options]"));
        const qsizetype start = help.indexOf(QLatin1String("Usage: "));
        if (start >= 0 && options > start)
            help.replace(start, options - start, QStringLiteral("Usage: %1 ").arg(usage));
        write(stdout, help);
        return ExitCode::Success;
    }

    const QString folderPath = parser.isSet(QStringLiteral("folder")) ? parser.value(QStringLiteral("folder"))
                               : top.isSet(QStringLiteral("folder"))  ? top.value(QStringLiteral("folder"))
                                                                      : defaultFolder;
    try {
        const ProgramFolder folder(folderPath);
        command->run(parser, folder);
    } catch (const CommandFailure& failure) {
        return fail(failure.code(), failure.message());
    } catch (const DatabaseError& error) {
        return fail(ExitCode::Refused, error.message());
    }
    return ExitCode::Success;
}
