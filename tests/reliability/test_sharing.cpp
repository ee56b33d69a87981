// Several programs on one database at once (on the encrypted file and on the server): each works on its
// own snapshot; every acknowledged record is stored whole, once; of the programs that change or delete the
// same shared record, one succeeds and every other is refused and told.
#include "data/database.h"
#include "support/test_program.h"
#include "writer_pattern.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <memory>

class TestSharing : public QObject
{
    Q_OBJECT

private slots:
    void programsSharingOneDatabaseLoseNothingAndReportConflicts_data()
    {
        QTest::addColumn<int>("writers");
        QTest::newRow("two programs") << 2;
        QTest::newRow("four programs") << 4;
    }
    void programsSharingOneDatabaseLoseNothingAndReportConflicts()
    {
        QFETCH(int, writers);
        const int count = 60, shared = 20;
        TestProgram program;
        for (int i = 0; i < shared; ++i)
            program.insertRow(QStringLiteral("vitacard"),
                              *WriterPattern::fields(WriterPattern::key(QStringLiteral("shared"), i)));

        std::vector<std::unique_ptr<QProcess>> processes;
        for (int w = 0; w < writers; ++w) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(SHARING_WRITER),
                           {program.folder(), QStringLiteral("w%1").arg(w), QString::number(count),
                            QString::number(shared),
                            w % 2 ? QStringLiteral("change") : QStringLiteral("delete")});
            QVERIFY2(process->waitForStarted(), qPrintable(process->errorString()));
            processes.push_back(std::move(process));
        }
        // Every snapshot is read before anyone writes.
        QMap<QProcess*, QByteArray> output;
        for (auto& process : processes) {
            while (!output[process.get()].contains("ready\n") && process->waitForReadyRead(30'000))
                output[process.get()] += process->readAllStandardOutput();
            QVERIFY2(output[process.get()].contains("ready\n"), process->readAllStandardError().constData());
        }
        for (auto& process : processes)
            process->write("go\n");

        QMap<QString, QStringList> sharedOutcomes; // key -> "deleted w0", "changed w1", "conflict w2", ...
        QStringList added;
        for (int w = 0; w < writers; ++w) {
            QProcess& process = *processes[std::size_t(w)];
            QVERIFY(process.waitForFinished(120'000));
            const QByteArray errors = process.readAllStandardError();
            QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                     errors.constData());
            QVERIFY2(errors.isEmpty(), errors.constData());
            output[&process] += process.readAllStandardOutput();
            for (const QByteArray& line : output[&process].split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() != 2)
                    continue;
                const QString what = QString::fromUtf8(words[0]), key = QString::fromUtf8(words[1]);
                if (what == QLatin1String("added"))
                    added << key;
                else
                    sharedOutcomes[key] << QStringLiteral("%1 w%2").arg(what).arg(w);
            }
        }
        QCOMPARE(added.size(), writers * count);

        QMap<QString, std::vector<Value>> stored;
        for (const Row& row : program.rows(QStringLiteral("vitacard"))) {
            QVERIFY(row[0]);
            QVERIFY2(!stored.contains(*row[0]), qPrintable(QStringLiteral("stored twice: ") + *row[0]));
            stored.insert(*row[0], row);
        }
        for (const QString& key : added) {
            QVERIFY2(stored.contains(key), qPrintable(QStringLiteral("acknowledged but lost: ") + key));
            QVERIFY2(stored[key] == *WriterPattern::fields(key),
                     qPrintable(QStringLiteral("half record: ") + key));
        }
        for (int i = 0; i < shared; ++i) {
            const QString key = WriterPattern::key(QStringLiteral("shared"), i);
            const QStringList outcomes = sharedOutcomes.value(key);
            QCOMPARE(outcomes.size(), writers);
            const QStringList successes =
                outcomes.filter(QRegularExpression(QStringLiteral("^(deleted|changed) ")));
            QVERIFY2(successes.size() == 1, qPrintable(key + QStringLiteral(": ") + outcomes.join(u',')));
            QCOMPARE(outcomes.filter(QRegularExpression(QStringLiteral("^conflict "))).size(), writers - 1);
            std::vector<Value> expected = *WriterPattern::fields(key);
            if (successes[0].startsWith(QLatin1String("deleted"))) {
                QVERIFY2(!stored.contains(key), qPrintable(key));
            } else {
                expected[1] = successes[0].section(u' ', 1);
                QVERIFY2(stored.value(key) == expected, qPrintable(key));
            }
            stored.remove(key);
        }
        for (const QString& key : added)
            stored.remove(key);
        QVERIFY2(stored.isEmpty(), qPrintable(QStringList(stored.keys()).join(u',')));
    }
};

QTEST_GUILESS_MAIN(TestSharing)
#include "test_sharing.moc"
