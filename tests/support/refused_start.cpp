#include "refused_start.h"

#include "app/program.h"
#include "app/splash_window.h"
#include "app/window_registry.h"
#include "data/database.h"
#include "support/scripted_interaction.h"
#include "support/test_program.h"
#include "ui/user_interaction.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SetImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

ReadOnlyGuard::ReadOnlyGuard(const QString& path) : m_path(path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return;
    m_mode = status.st_mode & 07777;
    if (::geteuid() == 0) {
        m_made = m_immutable = SetImmutable(path, true);
    } else {
        m_made = ::chmod(QFile::encodeName(path).constData(), m_mode & ~0222u) == 0;
    }
}

ReadOnlyGuard::~ReadOnlyGuard()
{
    if (m_immutable)
        SetImmutable(m_path, false);
    else if (m_made)
        ::chmod(QFile::encodeName(m_path).constData(), m_mode);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void CheckRefusedStart(const TestProgram& folder, const QString& reason, const QString& alsoSays,
                       const QStringList& neverSays, int busyTimeoutMs)
{
    const QString path = folder.databasePath();
    const QByteArray before = ReadFile(path);

    ScriptedInteraction user;
    Program program(user, folder.folder());
    if (busyTimeoutMs >= 0)
        program.db().setBusyTimeout(busyTimeoutMs);
    program.start();
    // The cards are read on a thread from the opening on: a read that fails is reported at the splash's end
    // (here, where the read is short, always before it).
    while (!program.db().profileRecordsRead())
        QThread::msleep(1);
    if (auto* splash = program.windows().find<frmSplash>(WindowName::frmSplash))
        QTRY_VERIFY(!splash->Timer1->isActive());

    QCOMPARE(user.messages.size(), 1);
    const QString message = user.messages.first();
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.contains(alsoSays), qPrintable(message));
    for (const QString& text : neverSays)
        QVERIFY2(!message.contains(text), qPrintable(message));
    QCOMPARE(user.processEnds, 1);
    QVERIFY(!program.db().isOpen());

    // Nothing follows the message, whatever the splash's timer does.
    auto* splash = program.windows().find<frmSplash>(WindowName::frmSplash);
    QVERIFY(splash && !splash->Timer1->isActive());
    for (int i = 0; i < 60; ++i)
        QMetaObject::invokeMethod(splash->Timer1, "timeout", Qt::DirectConnection);
    QVERIFY(!program.windows().isLoaded(WindowName::frmLogin));
    QVERIFY(!program.windows().isLoaded(WindowName::FirstAccount));
    QVERIFY(!program.windows().isLoaded(WindowName::MDIForm1));
    QCOMPARE(user.messages.size(), 1);
    QCOMPARE(user.processEnds, 1);

    // The file is evidence: the program neither repairs, replaces nor empties it.
    QCOMPARE(ReadFile(path), before);
}
