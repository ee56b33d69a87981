// One running copy per program folder: a later start brings the running copy forward and ends.
#include "app/single_instance.h"
#include "data/folder_lock.h"
#include "support/test_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void laterCopyAsksTheRunningOneToComeForward();
    void otherFoldersAndEndedCopiesDoNotCount();
    void installedProgramStartedTwice();
    void anotherUserIsNotHeard();
    void idleConnectionsAreClosedAndBounded();
};

namespace {

// Connects to the program's socket (a path, or a name in Linux's abstract namespace) `count` times,
// sends `request` on each, and holds them open for `holdSeconds`; prints how many connected.
const char* const Client = R"(
import socket, sys, time
name, count, request, hold = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode(), float(sys.argv[4])
address = name if name.startswith('/') else '\0' + name
held = []
for i in range(count):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(address)
        if request:
            s.sendall(request)
        held.append(s)
    except OSError:
        pass
print(len(held), flush=True)
time.sleep(hold)
)";

QProcess* startClient(QObject* parent, const QString& name, int count, const QByteArray& request,
                      double holdSeconds, bool asNobody)
{
    auto* client = new QProcess(parent);
    const QStringList arguments = {
        QStringLiteral("-c"),   QString::fromLatin1(Client),  name,
        QString::number(count), QString::fromLatin1(request), QString::number(holdSeconds)};
    if (asNobody)
        client->start(QStringLiteral("setpriv"),
                      QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3"} +
                          arguments);
    else
        client->start(QStringLiteral("/usr/bin/python3"), arguments);
    return client;
}

int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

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

void TestSingleInstance::anotherUserIsNotHeard()
{
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        QSKIP("needs root to act as a second user");
    QTemporaryDir folder;
    QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
    int cameForward = 0;
    SingleInstance running(folder.path());
    QVERIFY(running.claim([&] { ++cameForward; }));
    const QString name = SingleInstance::serverName(folder.path());
    QVERIFY(!name.isEmpty());

    const auto tryAsNobody = [&] {
        QProcess* client = startClient(this, name, 1, "come forward\n", 0.5, true);
        while (client->state() != QProcess::NotRunning)
            QTest::qWait(20);
        QTest::qWait(200);
        return client->readAllStandardOutput().trimmed();
    };
    // The socket's folder keeps the other user out.
    tryAsNobody();
    QCOMPARE(cameForward, 0);
    // And where a folder lets everyone in (a careless setup), the program itself refuses whoever it is not.
    if (name.startsWith(u'/')) {
        const QByteArray socketFolder = QFile::encodeName(QFileInfo(name).absolutePath());
        struct stat before
        {
        };
        QVERIFY(::stat(socketFolder.constData(), &before) == 0);
        QVERIFY(::chmod(socketFolder.constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(name).constData(), 0777) == 0);
        const QByteArray connected = tryAsNobody();
        ::chmod(socketFolder.constData(), before.st_mode & 07777);
        QCOMPARE(connected, QByteArray("1"));
        QCOMPARE(cameForward, 0);
    }
    // The user's own request is heard.
    SingleInstance later(folder.path());
    QVERIFY(later.askRunningToComeForward());
    QTRY_COMPARE(cameForward, 1);
}

void TestSingleInstance::idleConnectionsAreClosedAndBounded()
{
    QTemporaryDir folder;
    int cameForward = 0;
    SingleInstance running(folder.path());
    QVERIFY(running.claim([&] { ++cameForward; }));
    const int before = openFiles();
    // Far more idle connections than a process may keep files: each is closed, and few are open at once.
    QProcess* idle = startClient(this, SingleInstance::serverName(folder.path()), 300, {}, 3, false);
    int most = 0;
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 2500) {
        QTest::qWait(25);
        most = std::max(most, openFiles() - before);
    }
    QVERIFY2(most <= SingleInstance::MaxConnections + 4, qPrintable(QString::number(most)));
    // The idle ones have been closed after their second: the user's own request comes through.
    SingleInstance later(folder.path());
    QVERIFY(later.askRunningToComeForward());
    QTRY_COMPARE(cameForward, 1);
    idle->waitForFinished();
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
