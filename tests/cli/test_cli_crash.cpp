// backup and rekey killed (SIGKILL) at moments spread over their whole run: afterwards the database opens,
// as the program opens it at its next start, with the key in vitacard.ini, and holds every card. An import
// killed so adds all of its cards or none.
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

class TestCliCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedAtAnyMomentLeavesAnOpenableDatabase_data();
    void killedAtAnyMomentLeavesAnOpenableDatabase();
    void killedImportAddsAllOrNothing();
};

void TestCliCrash::killedAtAnyMomentLeavesAnOpenableDatabase_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kills");
    QTest::newRow("rekey") << QStringList{"rekey"} << 40;
    QTest::newRow("backup") << QStringList{"backup", "--force", "<dest>"} << 16;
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
        CardStore::addCards(engine, all, {}, "ann");
    }
    QTemporaryDir elsewhere;
    arguments.replaceInStrings(QStringLiteral("<dest>"),
                               QDir(elsewhere.path()).filePath(QStringLiteral("copy.db")));
    arguments << QStringLiteral("--folder") << program.folder();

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
        const QStringList left = QDir(program.folder()).entryList({"*.rekey*"}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }
    // The old settings, kept after a kill until the new key has opened the database, go with the next open.
    const CliResult check = RunCli(program.folder(), {QStringLiteral("check")});
    QVERIFY2(check.code == 0, check.err);
    QCOMPARE(QDir(program.folder()).entryList({"*.old"}, QDir::Files | QDir::Hidden), QStringList());
    keys.removeDuplicates();
    qInfo("%lld keys in vitacard.ini over the kills", qlonglong(keys.size()));
}

void TestCliCrash::killedImportAddsAllOrNothing()
{
    TestProgram program;
    program.addAccount(QStringLiteral("ann"), QStringLiteral("pw1"));
    QTemporaryDir elsewhere;
    constexpr int Cards = 20000;
    // A file of its own for every run, so that no card of it is identical to one stored by an earlier run.
    const auto file = [&](int run) {
        const QString path = QDir(elsewhere.path()).filePath(QStringLiteral("cards-%1.csv").arg(run));
        QByteArray csv = "name,age,address,phone,email,sex,who\r\n";
        for (int i = 0; i < Cards; ++i)
            csv += "run " + QByteArray::number(run) + " card " + QByteArray::number(i) +
                   ",1,A long enough address to fill the pages,555,a@b.example,Female,\r\n";
        WriteAll(path, csv);
        return path;
    };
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
