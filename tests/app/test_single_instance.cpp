// One running copy per program folder: a later start brings the running copy forward and ends.
#include "app/single_instance.h"
#include "data/folder_lock.h"
#include "support/test_program.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void laterCopyAsksTheRunningOneToComeForward();
    void otherFoldersAndEndedCopiesDoNotCount();
    void installedProgramStartedTwice();
};

void TestSingleInstance::laterCopyAsksTheRunningOneToComeForward()
{
    QTemporaryDir folder;
    int cameForward = 0;
    SingleInstance running(folder.path());
    QVERIFY(running.claim([&] { ++cameForward; }));

    SingleInstance later(folder.path());
    QVERIFY(!later.claim([] { QFAIL("a later copy must not listen"); }));
    QVERIFY(later.runningElsewhere());
    QVERIFY(later.askRunningToComeForward());
    QTRY_COMPARE(cameForward, 1);
    QVERIFY(later.error().contains(QStringLiteral("already running")));
}

void TestSingleInstance::otherFoldersAndEndedCopiesDoNotCount()
{
    QTemporaryDir first, second;
    SingleInstance one(first.path());
    QVERIFY(one.claim([] {}));
    SingleInstance other(second.path());
    QVERIFY(other.claim([] {}));
    QVERIFY(SingleInstance::serverName(first.path()) != SingleInstance::serverName(second.path()));

    // A lock file left by a copy that was killed names a process that is gone: it is taken over.
    QTemporaryDir killed;
    {
        QFile stale(FolderLock::lockPath(killed.path()));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("2147483646\nvitacard-app\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    FolderLock lock(killed.path());
    QVERIFY2(lock.tryLock(), qPrintable(lock.error()));
    QCOMPARE(QFile::permissions(FolderLock::lockPath(killed.path())),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

// The real program, started twice on one folder: the second start ends at once, the first keeps running.
void TestSingleInstance::installedProgramStartedTwice()
{
    TestProgram folder;
    const QString program = folder.filePath(QStringLiteral("vitacard-app"));
    QVERIFY(
        QFile::copy(qEnvironmentVariable("VITACARD_PROGRAM_DIR") + QStringLiteral("/vitacard-app"), program));

    QProcess first;
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(FolderLock::lockPath(folder.folder())), 10000);

    QProcess second;
    second.start(program, {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished();
    // Killed, it leaves its lock file behind; the next start takes the folder all the same.
    QProcess third;
    third.start(program, {});
    QVERIFY(third.waitForStarted());
    const auto holder = [&] {
        QFile lock(FolderLock::lockPath(folder.folder()));
        return lock.open(QIODevice::ReadOnly) ? lock.readLine().trimmed().toLongLong() : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(holder(), third.processId(), 10000);
    QCOMPARE(third.state(), QProcess::Running);
    third.kill();
    third.waitForFinished();
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
