// backup and rekey killed (SIGKILL) at moments spread over their whole run: afterwards the database opens,
// as the program opens it at its next start, with the key in vitacard.ini, and holds every card.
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

class TestCliCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedAtAnyMomentLeavesAnOpenableDatabase_data();
    void killedAtAnyMomentLeavesAnOpenableDatabase();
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

QTEST_GUILESS_MAIN(TestCliCrash)
#include "test_cli_crash.moc"
