// The terminal sessions the README shows, run as a user would type them (on a terminal, the password typed
// at its prompt), and compared line by line with what vitacard-cli really prints.
//
// VITACARD_SHOW_TRANSCRIPTS=1 prints each session as it really went, in the README's own paths, for
// updating the README after a message changed.
#include "cli_test_helpers.h"

#include "data/folder_lock.h"
#include "support/test_program.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString Account = QStringLiteral("ann");
// The password the README's sessions type (and pipe in with --password-from-stdin).
const QString AccountPassword = QStringLiteral("correct horse");

struct Step
{
    int line = 0;
    QString command;
    QStringList expected;
};

struct Transcript
{
    int line = 0;
    QList<Step> steps;
    bool usesServer() const
    {
        return std::any_of(steps.begin(), steps.end(), [](const Step& s) {
            return s.command.contains(QLatin1String("throwaway_server.sh"));
        });
    }
};

QString readmePath()
{
    return QDir(qEnvironmentVariable("VITACARD_SOURCE_DIR")).filePath(QStringLiteral("README.md"));
}

// Every ```console block: "$ " starts a command (a line ending in "\" goes on in the next one), the
// lines after it are what it prints.
QList<Transcript> readTranscripts()
{
    QFile file(readmePath());
    if (!file.open(QIODevice::ReadOnly))
        qFatal("README.md cannot be read");
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QList<Transcript> transcripts;
    bool inside = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!inside) {
            if (line == QLatin1String("```console")) {
                inside = true;
                transcripts.append(Transcript{i + 2, {}});
            }
            continue;
        }
        if (line == QLatin1String("```")) {
            inside = false;
            continue;
        }
        Transcript& t = transcripts.last();
        if (line.startsWith(QLatin1String("$ "))) {
            Step step{i + 1, line.mid(2), {}};
            while (step.command.endsWith(u'\\') && i + 1 < lines.size())
                step.command = step.command.chopped(1) + lines[++i].trimmed().prepend(u' ');
            t.steps.append(step);
        } else if (!t.steps.isEmpty()) {
            t.steps.last().expected.append(line);
        }
    }
    // A session that names the server's run but starts no server goes on with the one before it that does
    // (the README tells the run in several sections).
    for (int i = int(transcripts.size()) - 1; i > 0; --i) {
        const Transcript& t = transcripts[i];
        const bool continues =
            !t.usesServer() && std::any_of(t.steps.begin(), t.steps.end(), [](const Step& s) {
                return s.command.contains(QLatin1String("/tmp/cts-"));
            });
        if (continues && transcripts[i - 1].usesServer()) {
            transcripts[i - 1].steps += t.steps;
            transcripts.removeAt(i);
        }
    }
    for (Transcript& t : transcripts)
        for (Step& s : t.steps)
            while (!s.expected.isEmpty() && s.expected.last().isEmpty())
                s.expected.removeLast();
    return transcripts;
}

// The README's names of things (folders, ports) and the ones of this run, both ways.
class Names
{
public:
    void add(const QString& readme, const QString& actual) { m_pairs.append({readme, actual}); }
    QString toActual(QString text) const { return replaced(std::move(text), false); }
    QString toReadme(QString text) const { return replaced(std::move(text), true); }

private:
    QString replaced(QString text, bool toReadme) const
    {
        auto pairs = m_pairs;
        // The longest first, so that a folder is replaced before the folder it lies in.
        std::sort(pairs.begin(), pairs.end(), [toReadme](const auto& a, const auto& b) {
            return (toReadme ? a.second : a.first).size() > (toReadme ? b.second : b.first).size();
        });
        for (const auto& [readme, actual] : pairs)
            text.replace(toReadme ? actual : readme, toReadme ? readme : actual);
        return text;
    }
    QList<std::pair<QString, QString>> m_pairs;
};

struct Run
{
    int code = -1;
    QStringList shown;
};

Run runOnTerminal(const QString& directory, const QString& commandLine, const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    const TerminalRun run = RunTerminalScript(QStringLiteral("run_transcript_step.py"),
                                              {directory, AccountPassword, commandLine}, 360000, environment);
    return {run.code, TerminalScreen(run.terminal)};
}

// A program folder with the command-line program in it, as the install lays it out.
std::unique_ptr<TestProgram> programFolder(int cards)
{
    auto program = std::make_unique<TestProgram>();
    program->addAccount(Account, AccountPassword);
    for (int i = 0; i < cards; ++i)
        program->addProfile(QStringLiteral("Card %1").arg(i));
    const QString cli = program->filePath(QStringLiteral("vitacard-cli"));
    if (!QFile::copy(CliProgram(), cli) ||
        !QFile::setPermissions(cli, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qFatal("vitacard-cli cannot be copied into the program folder");
    return program;
}

// `ls -l`: the mode and the file are what the README shows; owner, size and date are this machine's.
bool sameListing(const QString& expected, const QString& actual)
{
    const QStringList e = expected.split(u' ', Qt::SkipEmptyParts);
    const QStringList a = actual.split(u' ', Qt::SkipEmptyParts);
    return e.size() >= 2 && a.size() >= 2 && e.first() == a.first() && e.last() == a.last();
}

} // namespace

class TestReadmeTranscripts : public QObject
{
    Q_OBJECT

private slots:
    void transcripts_data();
    void transcripts();
};

void TestReadmeTranscripts::transcripts_data()
{
    QTest::addColumn<int>("index");
    const QList<Transcript> all = readTranscripts();
    QVERIFY2(!all.isEmpty(), "the README shows no terminal session");
    for (int i = 0; i < all.size(); ++i)
        QTest::addRow("README.md line %d", all[i].line) << i;
}

void TestReadmeTranscripts::transcripts()
{
    QFETCH(int, index);
    const Transcript transcript = readTranscripts().at(index);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // As root the throwaway server runs as "nobody", who must reach its state folder.
    QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                              QFile::ExeGroup);
    const QString home = scratch.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    Names names;
    names.add(QStringLiteral("/home/you"), home);
    std::unique_ptr<TestProgram> program;
    const QString serverState = scratch.filePath(QStringLiteral("server"));
    if (transcript.usesServer()) {
        program = programFolder(2);
        names.add(QStringLiteral("/tmp/cts-demo/Vitacard"), program->folder());
        names.add(QStringLiteral("/tmp/cts-server"), serverState);
    } else {
        program = programFolder(0);
        QVERIFY(QFile::link(program->folder(), QDir(home).filePath(QStringLiteral("Vitacard"))));
        names.add(QStringLiteral("/home/you/Vitacard"), program->folder());
    }
    const QString serverScript = QDir(qEnvironmentVariable("VITACARD_SOURCE_DIR"))
                                     .filePath(QStringLiteral("tests/server/throwaway_server.sh"));
    const auto stopServer = qScopeGuard([&] {
        if (QFileInfo::exists(serverState))
            QProcess::execute(serverScript, {QStringLiteral("stop"), serverState});
    });

    QString directory = home;
    int lastCode = 0;
    QStringList shownTranscript;
    for (const Step& step : transcript.steps) {
        QString command = names.toActual(step.command);
        command.replace(QLatin1String("tests/server/throwaway_server.sh"), serverScript);
        QStringList expected = step.expected;
        if (command.startsWith(QLatin1String("cd "))) {
            directory = command.mid(3).trimmed();
            shownTranscript << u"$ "_qs + step.command;
            continue;
        }
        if (command == QLatin1String("echo $?"))
            command = QStringLiteral("echo %1").arg(lastCode);
        // A file the session shows with cat is the session's input: made from what it shows.
        if (command.startsWith(QLatin1String("cat ")) && !step.command.contains(u'/') &&
            !QFileInfo::exists(QDir(directory).filePath(command.mid(4)))) {
            WriteAll(QDir(directory).filePath(command.mid(4)), (expected.join(u'\n') + u'\n').toUtf8());
        }
        // The running program, as far as the folder knows: its lock, held by a live process (this one).
        std::unique_ptr<FolderLock> running;
        if (step.command.contains(QLatin1String("# while Vitacard runs"))) {
            running = std::make_unique<FolderLock>(program->folder());
            QVERIFY(running->tryLock());
        }
        const Run run = runOnTerminal(directory, command, home);
        running.reset();
        lastCode = run.code;

        QStringList shown;
        for (const QString& line : run.shown)
            shown << names.toReadme(line);
        if (command.contains(QLatin1String("throwaway_server.sh start"))) {
            // The server's socket folder and port are this run's: the README's stand for them from here on.
            const QRegularExpression where(QStringLiteral("PostgreSQL on (\\S+) and 127\\.0\\.0\\.1:(\\d+)"));
            const auto readme = where.match(expected.value(0));
            const auto actual = where.match(run.shown.value(0));
            QVERIFY2(readme.hasMatch() && actual.hasMatch(), qPrintable(run.shown.join(u'\n')));
            names.add(readme.captured(1), actual.captured(1));
            names.add(readme.captured(2), actual.captured(2));
            shown.clear();
            for (const QString& line : run.shown)
                shown << names.toReadme(line);
        }
        shownTranscript << u"$ "_qs + step.command << shown;
        if (command.startsWith(QLatin1String("ls -l"))) {
            QVERIFY2(
                shown.size() == 1 && expected.size() == 1 && sameListing(expected.first(), shown.first()),
                qPrintable(QStringLiteral("README.md line %1: %2").arg(step.line).arg(shown.join(u'\n'))));
            continue;
        }
        // The server's version is this machine's (a point release of the same major version may come).
        const QRegularExpression version(QStringLiteral("PostgreSQL [0-9.]+ \\([^)]*\\)"));
        const auto unversioned = [&version](QStringList lines) {
            for (QString& line : lines)
                line.replace(version, QStringLiteral("PostgreSQL (version)"));
            return lines;
        };
        if (unversioned(shown) != unversioned(expected)) {
            QString report = QStringLiteral("README.md line %1: $ %2\n--- the README shows:\n%3\n--- the "
                                            "terminal showed (exit code %4):\n%5")
                                 .arg(step.line)
                                 .arg(step.command, expected.join(u'\n'))
                                 .arg(run.code)
                                 .arg(shown.join(u'\n'));
            if (qEnvironmentVariableIsSet("VITACARD_SHOW_TRANSCRIPTS"))
                qWarning().noquote() << report;
            else
                QFAIL(qPrintable(report));
        }
    }
    if (qEnvironmentVariableIsSet("VITACARD_SHOW_TRANSCRIPTS"))
        qInfo().noquote() << "\n" << shownTranscript.join(u'\n');
}

QTEST_GUILESS_MAIN(TestReadmeTranscripts)
#include "test_readme_transcripts.moc"
