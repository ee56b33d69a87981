// backup, restore and rekey killed (SIGKILL) at moments spread over their whole run: afterwards the database
// opens, as the program opens it at its next start, with the key in vitacard.ini, and holds every card. An
// import killed so adds all of its cards or none.
#include "cli/card_store.h"
#include "cli_test_helpers.h"
#include "data/sqlcipher_engine.h"
#include "support/test_program.h"

#include "data/connection.h"
#include "data/database.h"
#include "data/key_change.h"
#include "data/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

class TestCliCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedAtAnyMomentLeavesAnOpenableDatabase_data();
    void killedAtAnyMomentLeavesAnOpenableDatabase();
    void interruptedRekeyOpensWithTheKeyOfItsSettings_data();
    void interruptedRekeyOpensWithTheKeyOfItsSettings();
    void importKilledWhileAddingAddsNoneOrAll_data();
    void importKilledWhileAddingAddsNoneOrAll();
    void killedImportAddsAllOrNothing();
};

void TestCliCrash::killedAtAnyMomentLeavesAnOpenableDatabase_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kills");
    QTest::newRow("rekey") << QStringList{"rekey"} << 40;
    QTest::newRow("backup") << QStringList{"backup", "--same-key", "--force", "<dest>"} << 16;
    QTest::newRow("restore") << QStringList{"restore", "--same-key", "<dest>"} << 24;
}

void TestCliCrash::killedAtAnyMomentLeavesAnOpenableDatabase()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, kills);
    TestProgram program;
    program.addAccount(QStringLiteral("ann"), QStringLiteral("pw1"));
    {
        std::vector<Card> cards(2000);
        for (std::size_t i = 0; i < cards.size(); ++i)
            cards[i].fields.fill("card " + std::to_string(i) + " with some text to fill its pages");
        CardList all;
        for (const Card& card : cards)
            all.add(viewOf(card));
        const Connection db = Connection::open(program.databasePath(), TestProgram::Password);
        SqlCipherEngine engine(db.handle());
        CardStore::addCards(engine, all, "ann");
    }
    QTemporaryDir elsewhere;
    arguments.replaceInStrings(QStringLiteral("<dest>"),
                               QDir(elsewhere.path()).filePath(QStringLiteral("copy.db")));
    arguments << QStringLiteral("--folder") << program.folder();
    if (arguments.first() == QLatin1String("restore")) {
        QProcess backup;
        backup.start(CliProgram(), {QStringLiteral("backup"), QStringLiteral("--same-key"),
                                    QDir(elsewhere.path()).filePath(QStringLiteral("copy.db")),
                                    QStringLiteral("--folder"), program.folder()});
        QVERIFY(backup.waitForFinished(60000));
        QCOMPARE(backup.exitCode(), 0);
    }

    // How long one whole run takes, to spread the kills over it.
    QElapsedTimer timer;
    timer.start();
    QProcess whole;
    whole.start(CliProgram(), arguments);
    QVERIFY(whole.waitForFinished(60000));
    QCOMPARE(whole.exitCode(), 0);
    const qint64 duration = timer.elapsed();

    QStringList keys;
    for (int i = 0; i < kills; ++i) {
        QProcess run;
        run.start(CliProgram(), arguments);
        QVERIFY(run.waitForStarted());
        QThread::usleep(duration * 1000 * i / kills * 11 / 10);
        run.kill(); // SIGKILL
        run.waitForFinished();

        // As the program starts: an interrupted change is finished or undone, then the key is read.
        KeyChange::FinishInterruptedKeyChange(program.folder());
        const QString key = ReadDatabasePassword(program.folder());
        try {
            const Connection db = Connection::open(program.databasePath(), key);
        } catch (const std::exception& error) {
            QFAIL(qPrintable(
                QStringLiteral("killed after %1 ms: %2").arg(duration * i / kills).arg(error.what())));
        }
        QCOMPARE(StoredCardCount(program.folder()), qint64(2000));
        keys << key;
        const QStringList left =
            QDir(program.folder())
                .entryList({"*.rekey*", "*.restore-*", "*.before-restore*"}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }
    // The old settings, kept after a kill until the new key has opened the database, go with the next open.
    const CliResult check = RunCli(program.folder(), {QStringLiteral("check")});
    QVERIFY2(check.code == 0, check.err);
    QCOMPARE(QDir(program.folder()).entryList({"*.old"}, QDir::Files | QDir::Hidden), QStringList());
    keys.removeDuplicates();
    qInfo("%lld keys in vitacard.ini over the kills", qlonglong(keys.size()));
}

// The files a rekey leaves, one row for each moment a kill can stop it at, in the order it makes them and
// then in the order the undoing removes them. "old" is the folder's database or settings before the
// change, "new" the same after a whole rekey, "part" the first half of the new database.
void TestCliCrash::interruptedRekeyOpensWithTheKeyOfItsSettings_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("opensWith");
    const QString base = QStringLiteral("vitacard.db=old vitacard.ini=old ");
    const auto row = [&](const char* name, const QString& files, const char* opensWith) {
        QTest::newRow(name) << (base + files).split(u' ', Qt::SkipEmptyParts)
                            << QString::fromLatin1(opensWith);
    };
    row("copy being written", "vitacard.db.rekey-Ab12Cd=part", "old");
    row("copy under its name", "vitacard.db.rekey=new", "old");
    row("new settings beside it", "vitacard.db.rekey=new vitacard.ini.rekey=new", "old");
    row("old settings kept", "vitacard.db.rekey=new vitacard.ini.rekey=new vitacard.ini.old=old", "old");
    row("database replaced", "vitacard.db=new vitacard.ini.rekey=new vitacard.ini.old=old", "new");
    row("settings replaced", "vitacard.db=new vitacard.ini=new vitacard.ini.old=old", "new");
    row("undoing: new settings removed", "vitacard.db.rekey=new vitacard.ini.old=old", "old");
    row("undoing: copy removed", "vitacard.ini.old=old", "old");
}

void TestCliCrash::interruptedRekeyOpensWithTheKeyOfItsSettings()
{
    QFETCH(QStringList, files);
    QFETCH(QString, opensWith);
    TestProgram program;
    program.addAccount(QStringLiteral("ann"), QStringLiteral("pw1"));
    for (const char* name : {"Ann", "Bob", "Cy"})
        program.addProfile(QString::fromLatin1(name));
    const QDir folder(program.folder());

    // The same folder after a whole rekey, made by the program itself.
    QTemporaryDir after;
    for (const QString& name : {DatabaseFileName, SettingsFileName})
        QVERIFY(QFile::copy(folder.filePath(name), QDir(after.path()).filePath(name)));
    const CliResult rekey = RunCli(after.path(), {QStringLiteral("rekey")});
    QVERIFY2(rekey.code == 0, rekey.err);
    const auto content = [&](const QString& name, const QString& which) {
        const bool settings = name.startsWith(SettingsFileName);
        const QString file = settings ? SettingsFileName : DatabaseFileName;
        if (which == QLatin1String("old"))
            return ReadAll(folder.filePath(file));
        const QByteArray bytes = ReadAll(QDir(after.path()).filePath(file));
        return which == QLatin1String("part") ? bytes.left(bytes.size() / 2) : bytes;
    };
    const QByteArray expectedSettings = content(SettingsFileName, opensWith);

    QMap<QString, QByteArray> arranged;
    for (const QString& file : files) {
        const QStringList nameAndWhich = file.split(u'=');
        arranged[nameAndWhich[0]] = content(nameAndWhich[0], nameAndWhich[1]);
    }
    for (auto it = arranged.cbegin(); it != arranged.cend(); ++it)
        WriteAll(folder.filePath(it.key()), it.value());

    // The next run of any command finishes or undoes the change, then opens with the key it left.
    const CliResult check = RunCli(program.folder(), {QStringLiteral("check")});
    QVERIFY2(check.code == 0, check.err);
    QCOMPARE(ReadAll(folder.filePath(SettingsFileName)), expectedSettings);
    QCOMPARE(StoredCardCount(program.folder()), qint64(3));
    const QStringList left =
        folder.entryList({QStringLiteral("*.rekey*"), QStringLiteral("*.old")}, QDir::Files | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
}

namespace {

// A pseudo-terminal for a child's stderr, so that it draws its progress as it does for a user.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_slave = QByteArray(ptsname(m_master));
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    bool isOpen() const { return !m_slave.isEmpty(); }
    void attachStderr(QProcess& process) const
    {
        const QByteArray slave = m_slave;
        process.setChildProcessModifier([slave] {
            const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0) {
                ::dup2(fd, STDERR_FILENO);
                ::close(fd);
            }
        });
    }
    // What the terminal shows within `milliseconds`; empty once nothing is there.
    QByteArray read(int milliseconds) const
    {
        pollfd wanted{m_master, POLLIN, 0};
        if (::poll(&wanted, 1, milliseconds) <= 0 || !(wanted.revents & POLLIN))
            return {};
        char bytes[4096];
        const ssize_t got = ::read(m_master, bytes, sizeof bytes);
        return got > 0 ? QByteArray(bytes, qsizetype(got)) : QByteArray();
    }

private:
    int m_master = -1;
    QByteArray m_slave;
};

} // namespace

void TestCliCrash::importKilledWhileAddingAddsNoneOrAll_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("vcard") << "vcard";
}

// An import adds its cards in one transaction: killed after it has drawn its first progress of adding
// (the first thousand cards), the database holds none of them, or all when it had finished meanwhile.
void TestCliCrash::importKilledWhileAddingAddsNoneOrAll()
{
    QFETCH(QString, format);
    constexpr int Count = 50000;
    TestProgram program;
    program.addAccount(QStringLiteral("ann"), QStringLiteral("pw1"));
    QByteArray text;
    if (format == QLatin1String("csv"))
        text = "name,age,address,phone,email,sex\r\n";
    for (int i = 0; i < Count; ++i) {
        const QByteArray name = "Person " + QByteArray::number(i);
        if (format == QLatin1String("csv"))
            text += name + ",30,1 Main Street,555-0100,p@example.org,F\r\n";
        else
            text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nN:" + name +
                    ";;;;\r\nTEL:555-0100\r\nEND:VCARD\r\n";
    }
    const QString file = program.filePath(QStringLiteral("cards.") + format);
    WriteAll(file, text);

    PseudoTerminal terminal;
    QVERIFY(terminal.isOpen());
    QProcess run;
    terminal.attachStderr(run);
    run.start(CliProgram(),
              {QStringLiteral("import"), QStringLiteral("--format"), format, file, QStringLiteral("--user"),
               QStringLiteral("ann"), QStringLiteral("--password-from-stdin"), QStringLiteral("--folder"),
               program.folder()});
    QVERIFY(run.waitForStarted());
    run.write("pw1\n");
    run.closeWriteChannel();
    QByteArray shown;
    QElapsedTimer waited;
    waited.start();
    bool finished = false;
    while (!shown.contains("Adding [") && !finished && waited.elapsed() < 120000) {
        shown += terminal.read(20);
        finished = run.waitForFinished(0);
    }
    run.kill(); // SIGKILL
    run.waitForFinished();
    QVERIFY2(shown.contains("Adding [") || finished, shown.right(400).constData());

    const qint64 stored = StoredCardCount(program.folder());
    QVERIFY2(stored == 0 || stored == Count,
             qPrintable(QStringLiteral("%1 of %2 cards").arg(stored).arg(Count)));
    qInfo("killed after its first progress of adding: %lld of %d cards stored", qlonglong(stored), Count);
}

void TestCliCrash::killedImportAddsAllOrNothing()
{
    TestProgram program;
    program.addAccount(QStringLiteral("ann"), QStringLiteral("pw1"));
    QTemporaryDir elsewhere;
    constexpr int Cards = 20000;
    const auto file = [&](int run) { return WriteRunCards(elsewhere.path(), run, Cards); };
    const auto import = [&](const QString& path) {
        QStringList arguments{QStringLiteral("import"),
                              QStringLiteral("--format"),
                              QStringLiteral("csv"),
                              path,
                              QStringLiteral("--user"),
                              QStringLiteral("ann"),
                              QStringLiteral("--password-from-stdin"),
                              QStringLiteral("--folder"),
                              program.folder()};
        auto process = std::make_unique<QProcess>();
        process->start(CliProgram(), arguments);
        process->waitForStarted();
        process->write("pw1\n");
        // Written now: the test sleeps without an event loop while the import runs.
        process->waitForBytesWritten();
        process->closeWriteChannel();
        return process;
    };

    QElapsedTimer timer;
    {
        const QString first = file(0);
        timer.start();
        const auto whole = import(first);
        QVERIFY(whole->waitForFinished(120000));
        QCOMPARE(whole->exitCode(), 0);
    }
    const qint64 duration = timer.elapsed();
    qint64 stored = StoredCardCount(program.folder());
    QCOMPARE(stored, qint64(Cards));

    constexpr int Kills = 16;
    int whole = 0;
    for (int i = 1; i <= Kills; ++i) {
        const auto run = import(file(i));
        QVERIFY(run->waitForStarted());
        // Later runs also read the cards stored before: spread the kills past the first run's length.
        QThread::usleep(duration * 1000 * i / Kills * 3 / 2);
        run->kill();
        run->waitForFinished();
        const qint64 now = StoredCardCount(program.folder());
        QVERIFY2(now == stored || now == stored + Cards,
                 qPrintable(QStringLiteral("killed after %1 ms: %2 cards, before %3")
                                .arg(duration * i / Kills * 3 / 2)
                                .arg(now)
                                .arg(stored)));
        whole += now != stored;
        stored = now;
    }
    qInfo("%d of %d killed imports had committed (one whole import: %lld ms)", whole, Kills, duration);
}

QTEST_GUILESS_MAIN(TestCliCrash)
#include "test_cli_crash.moc"
