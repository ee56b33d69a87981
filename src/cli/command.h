// What every subcommand of vitacard-cli has: a name, a line of summary, its options for
// QCommandLineParser, and a run that either succeeds or stops with a failure that says what to do.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <exception>
#include <memory>
#include <vector>

class ProgramFolder;

namespace ExitCode {
inline constexpr int Success = 0;
inline constexpr int Refused = 1;    // the operation was refused or failed: nothing was changed
inline constexpr int WrongUsage = 2; // the command line is wrong

// The one list of the exit codes: the help text and the manual page are made from it.
struct Meaning
{
    int code;
    const char* meaning;
};
inline constexpr Meaning Meanings[] = {
    {Success, "done"},
    {Refused, "refused or failed: nothing was changed (the message says why and what to do)"},
    {WrongUsage, "wrong usage: an unknown command or option, a missing or extra argument"},
};
} // namespace ExitCode

// Ends a subcommand: the message goes to stderr, the code becomes the exit code.
class CommandFailure : public std::exception
{
public:
    CommandFailure(int code, QString message) : m_code(code), m_message(std::move(message)) {}
    int code() const { return m_code; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return "command failure"; }

private:
    int m_code;
    QString m_message;
};

[[noreturn]] void Refuse(const QString& message);
[[noreturn]] void WrongUsage(const QString& message);

// Text for the user: a result on stdout, a note on stderr.
void PrintResult(const QString& text);
void PrintNote(const QString& text);

// "1 card", "2 cards": a count with its noun in the right number.
QString Counted(qint64 count, const QString& one, const QString& many);
QString CardCount(qint64 count);
QString AccountCount(qint64 count);

class Command
{
public:
    virtual ~Command() = default;
    virtual QString name() const = 0;
    virtual QString summary() const = 0;
    // Adds the subcommand's options and arguments (--folder and --help are there already).
    virtual void describe(QCommandLineParser& parser) const = 0;
    // How many arguments (besides options) the command takes at most; more are wrong usage.
    virtual int maxArguments() const { return 0; }
    // Throws CommandFailure when it does not succeed.
    virtual void run(const QCommandLineParser& parser, const ProgramFolder& folder) = 0;
};

std::vector<std::unique_ptr<Command>> AllCommands();

// Runs the command line `arguments` (the program's name first) on `defaultFolder` unless --folder names
// another; returns the exit code.
int RunCommandLine(const QStringList& arguments, const QString& defaultFolder);
