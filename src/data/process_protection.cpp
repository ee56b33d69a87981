/*
 * Tightens process-wide settings, each where the platform has it.
 */
#include "process_protection.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

void ProtectProcess()
{
#ifdef Q_OS_UNIX
    // With the hard limit zero too, an unprivileged process cannot raise it again.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    umask(077);
#endif
#ifdef Q_OS_LINUX
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}
