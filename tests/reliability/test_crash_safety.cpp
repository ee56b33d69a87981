// Data safety across processes: a writer killed at random moments loses no acknowledged record and leaves
// no half record; two writers on one database file lose nothing; a first run killed while it creates the
// database leaves no database file, or a complete one.
#include "data/connection.h"
#include "data/database.h"
#include "support/test_program.h"
#include "writer_check.h"
#include "writer_pattern.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

class TestCrashSafety : public QObject
{
    Q_OBJECT

    // Opens the database as the program does, then checks every stored record against the writers'
    // pattern and that every acknowledged key is there, once.
    void verifyDatabase(const TestProgram& program, const QStringList& acknowledged)
    {
        const QString problem = CheckWriterRecords(program, acknowledged);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

private slots:
    void killedWriterLosesNoAcknowledgedRecord()
    {
        TestProgram program;
        QRandomGenerator random(QRandomGenerator::global()->generate());
        const QDeadlineTimer deadline(60'000);
        QStringList acknowledged;
        int kills = 0;
        for (; kills < 20 && !deadline.hasExpired(); ++kills) {
            QProcess writer;
            writer.start(QStringLiteral(RELIABILITY_WRITER),
                         {program.folder(), QStringLiteral("run%1").arg(kills), QStringLiteral("0")});
            QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
            QByteArray output;
            if (kills % 5 == 4) {
                // Now and then while the database is still being opened.
                QThread::msleep(random.bounded(300));
            } else {
                while (!output.contains('\n') && writer.waitForReadyRead(20'000))
                    output += writer.readAllStandardOutput();
                QVERIFY2(output.contains('\n'), writer.readAllStandardError().constData());
                QThread::msleep(random.bounded(1, 150));
            }
            writer.kill();
            QVERIFY(writer.waitForFinished(20'000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            output += writer.readAllStandardOutput();
            acknowledged += AcknowledgedKeys(output);
        }
        QVERIFY(kills >= 5);
        QVERIFY(acknowledged.size() > kills);
        verifyDatabase(program, acknowledged);
    }

    void killedFirstRunLeavesNoDatabaseOrAWholeOne()
    {
        QRandomGenerator random(QRandomGenerator::global()->generate());
        int killedWhileCreating = 0;
        for (int round = 0; round < 12; ++round) {
            TestProgram program(false);
            QProcess writer;
            writer.start(QStringLiteral(RELIABILITY_WRITER),
                         {program.folder(), QStringLiteral("first"), QStringLiteral("0")});
            QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
            // Creating takes a few hundred milliseconds (the key is derived twice).
            QThread::msleep(random.bounded(1, 250));
            writer.kill();
            QVERIFY(writer.waitForFinished(20'000));
            QStringList acknowledged = AcknowledgedKeys(writer.readAllStandardOutput());

            const QString path = program.databasePath();
            if (QFile::exists(path)) {
                // A database that has its name is complete: it opens with the key the settings hold.
                Database db;
                db.OpenDatabase(path, program.password());
                QVERIFY(db.isOpen());
            } else {
                ++killedWhileCreating;
                QVERIFY(acknowledged.isEmpty());
            }

            // The next start goes on from whatever the kill left.
            QProcess next;
            next.start(QStringLiteral(RELIABILITY_WRITER),
                       {program.folder(), QStringLiteral("next"), QStringLiteral("3")});
            QVERIFY(next.waitForFinished(20'000));
            QVERIFY2(next.exitStatus() == QProcess::NormalExit && next.exitCode() == 0,
                     next.readAllStandardError().constData());
            acknowledged += AcknowledgedKeys(next.readAllStandardOutput());
            verifyDatabase(program, acknowledged);
            QVERIFY(!QFile::exists(Connection::buildingPath(path)));
        }
        QVERIFY(killedWhileCreating > 0);
    }

    void twoWritersOnOneFileLoseNothing()
    {
        TestProgram program;
        const int count = 300;
        QProcess first, second;
        for (QProcess* writer : {&first, &second}) {
            writer->start(QStringLiteral(RELIABILITY_WRITER),
                          {program.folder(),
                           writer == &first ? QStringLiteral("first") : QStringLiteral("second"),
                           QString::number(count)});
            QVERIFY2(writer->waitForStarted(), qPrintable(writer->errorString()));
        }
        QStringList acknowledged;
        for (QProcess* writer : {&first, &second}) {
            QVERIFY(writer->waitForFinished(60'000));
            QVERIFY2(writer->exitStatus() == QProcess::NormalExit && writer->exitCode() == 0,
                     writer->readAllStandardError().constData());
            const QStringList keys = AcknowledgedKeys(writer->readAllStandardOutput());
            QCOMPARE(keys.size(), count);
            acknowledged += keys;
        }
        verifyDatabase(program, acknowledged);
        QCOMPARE(program.rows(QStringLiteral("vitacard")).size(), std::size_t(2 * count));
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crash_safety.moc"
