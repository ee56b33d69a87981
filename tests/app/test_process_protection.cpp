// What main() does first: no core file, not dumpable, files for the user only. Checked in a child process,
// so that this test process stays as it is.
#include "app/program.h"

#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestProcessProtection : public QObject
{
    Q_OBJECT

private slots:
    void noCoreFileNotDumpableFilesForTheUserOnly()
    {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ProtectProcess();
            struct rlimit core;
            int failed = 0;
            if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0)
                failed |= 1;
            if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
                failed |= 2;
            if (umask(0) != 077)
                failed |= 4;
            _exit(failed);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        const int failed = WEXITSTATUS(status);
        QVERIFY2(!(failed & 1), "a core file may be written");
        QVERIFY2(!(failed & 2), "the process is dumpable");
        QVERIFY2(!(failed & 4), "the umask lets others read new files");
    }
};

QTEST_GUILESS_MAIN(TestProcessProtection)
#include "test_process_protection.moc"
