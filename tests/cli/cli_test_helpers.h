// Running the built vitacard-cli on a test's own program folder, and reading its cards back byte for byte.
#pragma once

#include "formats/card.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <vector>

struct CliResult
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

QString CliProgram();
// Runs vitacard-cli with `arguments` on `folder`, `input` on its stdin.
CliResult RunCli(const QString& folder, const QStringList& arguments, const QByteArray& input = {});

// One of this folder's terminal scripts (run_on_terminal.py, type_on_terminal.py, run_transcript_step.py):
// the command's exit code, what its terminal showed and, where it was a pipe beside the terminal, its
// stdout. Throws when the script itself fails or does not end within `timeoutMs`.
struct TerminalRun
{
    int code = -1;
    QByteArray terminal;
    QByteArray out;
};
TerminalRun
RunTerminalScript(const QString& script, const QStringList& arguments, int timeoutMs,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// What a terminal shows of `bytes` (UTF-8): a carriage return takes the cursor back to the line's start,
// so a progress bar drawn over itself and wiped leaves nothing. Trailing spaces and empty lines dropped.
QStringList TerminalScreen(const QByteArray& bytes);

// The cards of the folder's database, opened with the key in its vitacard.ini.
std::vector<Card> StoredCards(const QString& folder);
qint64 StoredCardCount(const QString& folder);

// A CSV file in `folder` of `cards` cards named "run <run> card <i>": a run of its own has no card identical
// to one stored by an earlier run.
QString WriteRunCards(const QString& folder, int run, int cards);

QString FixturePath(const QString& name);
QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);
