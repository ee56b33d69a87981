/*
 * Starts the command-line program or a Python terminal script as a child process, gathers its exit
 * code and output, and opens a folder's database directly to see what was stored. The program and
 * the fixtures are found through environment variables, which must be set before a call. A process
 * that cannot start, a failing script or an unreadable file is thrown as std::runtime_error, while
 * a failing exit code of vitacard-cli is returned for the test to judge.
 */
#include "cli_test_helpers.h"

#include "cli/card_store.h"
#include "data/connection.h"
#include "data/database.h"
#include "data/settings.h"
#include "data/sqlcipher_engine.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <stdexcept>

QString CliProgram()
{
    return QDir(qEnvironmentVariable("VITACARD_PROGRAM_DIR")).filePath(QStringLiteral("vitacard-cli"));
}

CliResult RunCli(const QString& folder, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    QStringList all = arguments;
    // With an empty `folder` the option is left out and `arguments` go through unchanged.
    if (!folder.isEmpty())
        all << QStringLiteral("--folder") << folder;
    process.start(CliProgram(), all);
    if (!process.waitForStarted())
        throw std::runtime_error("vitacard-cli does not start");
    process.write(input);
    // Ends the child's stdin once `input` is written; a command that reads to the end of its input
    // would otherwise go on waiting.
    process.closeWriteChannel();
    process.waitForFinished(300000);
    CliResult result;
    // A crashed child has no meaningful exit code, so it is given -1.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

TerminalRun RunTerminalScript(const QString& script, const QStringList& arguments, int timeoutMs,
                              const QProcessEnvironment& environment)
{
    QProcess python;
    python.setProcessEnvironment(environment);
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QDir(qEnvironmentVariable("VITACARD_CLI_FIXTURES")).filePath(script)} +
                     arguments);
    if (!python.waitForFinished(timeoutMs) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        throw std::runtime_error(script.toStdString() +
                                 " failed: " + python.readAllStandardError().toStdString());
    const QJsonObject run = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // The output travels as base64 because a JSON string cannot hold arbitrary bytes. A missing
    // key gives an empty array.
    const auto bytes = [&run](const char* name) {
        return QByteArray::fromBase64(run.value(QLatin1String(name)).toString().toLatin1());
    };
    return {run.value(QStringLiteral("code")).toInt(-1), bytes("terminal"), bytes("stdout")};
}

QStringList TerminalScreen(const QByteArray& bytes)
{
    QStringList lines{QString()};
    qsizetype column = 0;
    for (const QChar c : QString::fromUtf8(bytes)) {
        if (c == u'\n') {
            lines.append(QString());
            column = 0;
        } else if (c == u'\r') {
            column = 0;
        } else {
            QString& line = lines.last();
            // Overwrites in place after a carriage return, so the tail of a longer text stays:
            // "abc\rX" gives "Xbc", and "50%\r   \rok" gives "ok" once the trailing space is cut.
            if (column < line.size())
                line[column] = c;
            else
                line.append(c);
            ++column;
        }
    }
    for (QString& line : lines)
        while (line.endsWith(u' '))
            line.chop(1);
    // Empty lines are removed at the end only; those between other lines stay, so line positions
    // hold.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::vector<Card> StoredCards(const QString& folder)
{
    const Connection db =
        Connection::open(QDir(folder).filePath(DatabaseFileName), ReadDatabasePassword(folder));
    std::vector<Card> cards;
    SqlCipherEngine engine(db.handle());
    CardStore::forEachCard(engine, [&cards](const CardView& view) {
        Card& card = cards.emplace_back();
        // Each field that is present is copied into a string the card owns; an absent one keeps
        // what a new Card starts with.
        for (int i = 0; i < CardField::Count; ++i)
            if (view.fields[i])
                card.fields[i] = std::string(*view.fields[i]);
    });
    return cards;
}

qint64 StoredCardCount(const QString& folder)
{
    return qint64(StoredCards(folder).size());
}

QString WriteRunCards(const QString& folder, int run, int cards)
{
    const QString path = QDir(folder).filePath(QStringLiteral("cards-%1.csv").arg(run));
    QByteArray csv = "name,age,address,phone,email,sex,who\r\n";
    // Run and index together make each name distinct, such as "run 2 card 0"; the last column,
    // who, is left empty.
    for (int i = 0; i < cards; ++i)
        csv += "run " + QByteArray::number(run) + " card " + QByteArray::number(i) +
               ",1,A long enough address to fill the pages,555,a@b.example,Female,\r\n";
    WriteAll(path, csv);
    return path;
}

QString FixturePath(const QString& name)
{
    return QDir(qEnvironmentVariable("VITACARD_CLI_FIXTURES")).filePath(QStringLiteral("fixtures/") + name);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    // WriteOnly by itself truncates, so earlier content is replaced. A short write throws just as
    // a failed open does.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}
