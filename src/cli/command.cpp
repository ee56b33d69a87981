/*
 * Turns the command line into one run of one command and its outcome into an exit code. Arguments
 * are parsed twice: a first parser takes the options before the command's name, then a second one,
 * filled in by the command itself, takes all that follows. Commands report failure by throwing,
 * through Refuse() or WrongUsage() for instance, and RunCommandLine() turns the exception into a
 * line on stderr and a code. Results go to stdout, notes and errors to stderr.
 */
#include "command.h"

#include "backup_command.h"
#include "check_command.h"
#include "copy_command.h"
#include "export_command.h"
#include "import_command.h"
#include "program_folder.h"
#include "rekey_command.h"

#include "data/database_error.h"

#include "version.h"

#include <QDir>
#include <cstdio>

namespace {

const QString ProgramName = QStringLiteral("vitacard-cli");

// Given to both parsers, so --folder may stand before or after the command's name.
QCommandLineOption folderOption()
{
    return QCommandLineOption(QStringLiteral("folder"),
                              QStringLiteral("Work on the program folder <dir> (default: the folder this "
                                             "program lies in)."),
                              QStringLiteral("dir"));
}

// Also given to both parsers: before the command's name it shows the overview, after it that
// command's help.
QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Show this help and end."));
}

// Known to the first parser only, so "check --version" is wrong usage.
QCommandLineOption versionOption()
{
    return QCommandLineOption({QStringLiteral("V"), QStringLiteral("version")},
                              QStringLiteral("Show the version and end."));
}

// Flushes at once, so that lines on stdout and stderr keep their order when both go to the same
// terminal. The length is that of the encoded bytes, which can differ from the number of
// characters.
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
    // The width -8 pads the name on the right: "check" gets three more spaces. A name longer than
    // eight is not cut but pushes its summary out of line.
    for (const auto& command : commands)
        text += QStringLiteral("  %1  %2\n").arg(command->name(), -8).arg(command->summary());
    text +=
        QStringLiteral("\nOptions:\n  --folder <dir>  Work on the program folder <dir> (default: the "
                       "folder this program lies in).\n  -h, --help      Show this help and end.\n"
                       "  -V, --version   Show the version and end.\n\n"
                       "\"%1 help <command>\" (or \"%1 <command> --help\") tells more about a command.\n\n"
                       "Exit codes:\n")
            .arg(ProgramName);
    for (const ExitCode::Meaning& code : ExitCode::Meanings)
        text += QStringLiteral("  %1  %2\n").arg(code.code).arg(QLatin1String(code.meaning));
    return text;
}

QString versionText()
{
    return QStringLiteral("%1 " VITACARD_VERSION "\n").arg(ProgramName);
}

// What to do next, for the failures of opening whose message does not say it already.
QString nextStep(const DatabaseError& error)
{
    // Each text begins with a space because it is appended directly to the error's message.
    switch (error.kind()) {
    case DatabaseError::Kind::Missing:
        return QStringLiteral(
            " Start Vitacard once in this folder to create it, or put a backup in its place "
            "(vitacard-cli restore <backup>).");
    case DatabaseError::Kind::Unreadable:
        return QStringLiteral(
            " Check that vitacard.ini holds the key the database was made (or last re-keyed) "
            "with, or put a backup in its place (vitacard-cli restore <backup>).");
    case DatabaseError::Kind::Damaged:
        return QStringLiteral(" Put a backup in its place (vitacard-cli restore <backup>).");
    case DatabaseError::Kind::Locked:
        return QStringLiteral(" Close the other program (Vitacard, or the sqlcipher shell), then run the "
                              "command again.");
    // For the other kinds the message stands alone.
    default:
        return QString();
    }
}

// Hands the code back so that a caller can report and leave in one statement.
int fail(int code, const QString& message)
{
    write(stderr, ProgramName + QStringLiteral(": ") + message + u'\n');
    return code;
}

} // namespace

// Does not return: the exception unwinds the command, closing what its local objects hold, and is
// caught in RunCommandLine().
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

// On stderr, so that redirected stdout holds results without notes between them.
void PrintNote(const QString& text)
{
    write(stderr, text + u'\n');
}

// Only 1 takes the singular, so zero gives "0 cards".
QString Counted(qint64 count, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

QString CardCount(qint64 count)
{
    return Counted(count, QStringLiteral("card"), QStringLiteral("cards"));
}

QString AccountCount(qint64 count)
{
    return Counted(count, QStringLiteral("account"), QStringLiteral("accounts"));
}

// The order here is the order in the overview and in error messages. The caller owns the commands,
// and plain pointers to them last only as long as this vector.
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

namespace {

// The shared options go in first: addOption() turns down a name already taken, so a command cannot
// replace --folder or --help with its own.
void describeCommand(QCommandLineParser& parser, const Command& command)
{
    parser.setApplicationDescription(command.summary());
    parser.addOption(folderOption());
    parser.addOption(helpOption());
    command.describe(parser);
}

// Fills a parser of its own, so it also serves "help <command>", where no command line has been
// parsed for that command.
QString commandHelp(const Command& command)
{
    QCommandLineParser parser;
    describeCommand(parser, command);
    QString help = parser.helpText();
    // The parser names the program alone; the usage line names the command too.
    const QString usage = QStringLiteral("%1 %2").arg(ProgramName, command.name());
    const qsizetype options = help.indexOf(QLatin1String("[options]"));
    const qsizetype start = help.indexOf(QLatin1String("Usage: "));
    // Replaces what lies between the two markers: "Usage: vitacard-cli [options]" becomes "Usage:
    // vitacard-cli check [options]". When either is not found, as in translated Qt text, the help
    // stays as it is.
    if (start >= 0 && options > start)
        help.replace(start, options - start, QStringLiteral("Usage: %1 ").arg(usage));
    return help;
}

// Null when no name matches exactly, case included. The pointer belongs to the vector.
const Command* findCommand(const std::vector<std::unique_ptr<Command>>& commands, const QString& name)
{
    for (const auto& c : commands)
        if (c->name() == name)
            return c.get();
    return nullptr;
}

// Names a, b and c give "a, b or c". The list must not be empty, since takeLast() needs an
// element.
QString commandNames(const std::vector<std::unique_ptr<Command>>& commands)
{
    QStringList names;
    for (const auto& c : commands)
        names << c->name();
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace

int RunCommandLine(const QStringList& arguments, const QString& defaultFolder)
{
    const auto commands = AllCommands();

    // The options before the command's name are the program's; everything after it is the command's.
    QCommandLineParser top;
    // Without this mode the first parser would reject "export --format csv", as it does not know
    // --format.
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    top.addOption(folderOption());
    top.addOption(helpOption());
    top.addOption(versionOption());
    top.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."));
    // parse() only reports an error, where process() would end the program itself.
    if (!top.parse(arguments))
        return fail(ExitCode::WrongUsage,
                    top.errorText() + QStringLiteral(" (see %1 --help)").arg(ProgramName));
    if (top.isSet(QStringLiteral("help"))) {
        write(stdout, overview(commands));
        return ExitCode::Success;
    }
    if (top.isSet(QStringLiteral("version"))) {
        write(stdout, versionText());
        return ExitCode::Success;
    }
    QStringList rest = top.positionalArguments();
    if (rest.isEmpty())
        return fail(
            ExitCode::WrongUsage,
            QStringLiteral("name a command: %1 (see %2 --help)").arg(commandNames(commands), ProgramName));
    const QString name = rest.takeFirst();
    // "help" alone is the overview; "help <command>" the command's own help.
    if (name == QLatin1String("help")) {
        if (rest.isEmpty()) {
            write(stdout, overview(commands));
            return ExitCode::Success;
        }
        // Several words after "help" and an unknown name both give null, and so the same message.
        const Command* asked = rest.size() == 1 ? findCommand(commands, rest.first()) : nullptr;
        if (!asked)
            return fail(ExitCode::WrongUsage, QStringLiteral("help takes one command: %1 (see %2 --help)")
                                                  .arg(commandNames(commands), ProgramName));
        write(stdout, commandHelp(*asked));
        return ExitCode::Success;
    }
    // Searched here rather than with findCommand(), whose result is const, while run() is not.
    Command* command = nullptr;
    for (const auto& c : commands)
        if (c->name() == name)
            command = c.get();
    if (!command)
        return fail(ExitCode::WrongUsage,
                    QStringLiteral("there is no command \"%1\" (see %2 --help)").arg(name, ProgramName));

    QCommandLineParser parser;
    describeCommand(parser, *command);
    const QString usage = QStringLiteral("%1 %2").arg(ProgramName, name);
    // QCommandLineParser skips the first element as the program's name. Without one in front, the
    // command's first argument would be lost.
    if (!parser.parse(QStringList{usage} + rest))
        return fail(ExitCode::WrongUsage,
                    parser.errorText() + QStringLiteral(" (see %1 %2 --help)").arg(ProgramName, name));
    // Tested before the number of arguments, so a surplus argument does not keep the help from
    // showing.
    if (parser.isSet(QStringLiteral("help"))) {
        write(stdout, commandHelp(*command));
        return ExitCode::Success;
    }
    // Every command refuses what it does not take, before it touches anything.
    const QStringList given = parser.positionalArguments();
    // With a maximum of 1 and the arguments "a b", the size 2 is too many and given.at(1), "b", is
    // the one named. Too few arguments are not caught here.
    if (given.size() > command->maxArguments())
        return fail(ExitCode::WrongUsage,
                    QStringLiteral("%1 takes %2; \"%3\" is one too many (see %4 %1 --help)")
                        .arg(name,
                             command->maxArguments() == 0
                                 ? QStringLiteral("no arguments")
                                 : Counted(command->maxArguments(), QStringLiteral("argument"),
                                           QStringLiteral("arguments")),
                             given.at(command->maxArguments()), ProgramName));

    // The option nearest the command wins: "--folder a check --folder b" works on b.
    const QString folderPath = parser.isSet(QStringLiteral("folder")) ? parser.value(QStringLiteral("folder"))
                               : top.isSet(QStringLiteral("folder"))  ? top.value(QStringLiteral("folder"))
                                                                      : defaultFolder;
    // The folder is set up inside the try, so that its failures are reported like the command's. A
    // CommandFailure brings its own exit code; a DatabaseError counts as refused and gains advice
    // on what to do.
    try {
        const ProgramFolder folder(folderPath);
        command->run(parser, folder);
    } catch (const CommandFailure& failure) {
        return fail(failure.code(), failure.message());
    } catch (const DatabaseError& error) {
        return fail(ExitCode::Refused, error.message() + nextStep(error));
    }
    return ExitCode::Success;
}
