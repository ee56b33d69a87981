/*
 * Keeps a program folder to one running program by holding a lock file in it. On Unix the hold is
 * an flock on the open file, and the text inside only tells others who holds it; elsewhere
 * QLockFile does the work. tryLock records its outcome in m_state, from which isLocked,
 * heldElsewhere and error answer, so they speak of the last attempt. Every lock object is also
 * entered in a process-wide list, through which releaseAll can let go of them together.
 */
#include "folder_lock.h"

#include "connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <mutex>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The pointers are not owned: the constructor enters an object and the destructor takes it out.
// Hold registryMutex while using the list.
std::vector<FolderLock*>& registry()
{
    static std::vector<FolderLock*> locks;
    return locks;
}

QString thisComputer()
{
    return QSysInfo::machineHostName();
}

} // namespace

FolderLock::FolderLock(const QString& programFolder) : m_path(lockPath(programFolder))
{
#ifndef Q_OS_UNIX
    m_lock = std::make_unique<QLockFile>(m_path);
    // Held for as long as the program runs: never taken over for its age, only when its process is gone.
    m_lock->setStaleLockTime(0);
#endif
    const std::lock_guard guard(registryMutex());
    registry().push_back(this);
}

FolderLock::~FolderLock()
{
    unlock();
    const std::lock_guard guard(registryMutex());
    auto& locks = registry();
    locks.erase(std::remove(locks.begin(), locks.end(), this), locks.end());
}

QString FolderLock::lockPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("vitacard.lock"));
}

// The objects stay in the list. Their destructors may still run later, since unlock does nothing
// on a lock that is no longer held.
void FolderLock::releaseAll()
{
    const std::lock_guard guard(registryMutex());
    for (FolderLock* lock : registry())
        lock->unlock();
}

bool FolderLock::isLocked() const
{
    return m_state == State::Held;
}

// Running can also mean another FolderLock of this same process, because flock sets two separate
// openings of a file against each other. OtherComputer rests on the file's text alone.
bool FolderLock::heldElsewhere() const
{
    return m_state == State::Running || m_state == State::OtherComputer;
}

#ifdef Q_OS_UNIX

namespace {

// An inode number is unique only within its device, so both must agree.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "pid\nname\ncomputer\n", as QLockFile writes it (an earlier version of the program used it): whatever
// cannot be read is left empty.
void readHolder(int fd, qint64& process, QString& computer)
{
    // From "4711\nname\nhost-a\n" come process 4711 and computer "host-a". A failed read counts as
    // an empty file.
    char buffer[512];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    const QList<QByteArray> lines = QByteArray(buffer, got > 0 ? qsizetype(got) : 0).split('\n');
    bool ok = false;
    process = lines.value(0).trimmed().toLongLong(&ok);
    // 0 stands for an unknown process; error() then leaves the number out or says so.
    if (!ok || process <= 0)
        process = 0;
    computer = QString::fromUtf8(lines.value(2).trimmed()).left(255);
}

} // namespace

// Never waits for the holder. Each pass opens or creates the file, locks it, checks that the name
// still leads to it and writes this process into it; a pass that loses a race with a holder
// removing the file starts over.
bool FolderLock::tryLock()
{
    if (m_state == State::Held)
        return true;
    m_state = State::Failed;
    m_failure.clear();
    const QByteArray path = QFile::encodeName(m_path);
    // Call it before anything else that may set errno, such as close, or the message names the
    // wrong cause.
    const auto failed = [this](State state) {
        m_state = state;
        m_failure = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Created for the owner alone, whatever the umask: it never exists with a wider mode.
        bool created = true;
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0 && errno == ENOENT)
                continue; // removed by its holder meanwhile
        }
        if (fd < 0)
            return failed(errno == EACCES || errno == EROFS || errno == EPERM ? State::NotWritable
                                                                              : State::Failed);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Kept at once, as the calls that follow may change errno.
            const bool running = errno == EWOULDBLOCK;
            if (running)
                readHolder(fd, m_otherProcess, m_otherComputer);
            ::close(fd);
            if (running) {
                m_state = State::Running;
                return false;
            }
            return failed(State::Failed);
        }
        // Held now; but the name may lead to a newer file if the holder removed this one meanwhile.
        struct stat opened
        {
        }, named{};
        // Without this check, a process could lock a file whose name is already gone while another
        // creates and locks a new one, and both would believe they hold the folder.
        if (::fstat(fd, &opened) != 0 || ::lstat(path.constData(), &named) != 0 || !sameFile(opened, named) ||
            !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        if (!created) {
            // Nobody here holds it. A lock naming another computer may be held there (a shared folder);
            // the user decides. Anything else (empty, garbage, a process that is gone) is taken over.
            qint64 process = 0;
            QString computer;
            readHolder(fd, process, computer);
            // The text is left as it is, so the next attempt is refused too until the file is
            // deleted.
            if (!computer.isEmpty() && computer != thisComputer()) {
                m_otherProcess = process;
                m_otherComputer = computer;
                ::close(fd);
                m_state = State::OtherComputer;
                return false;
            }
        }
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        const QByteArray content = QByteArray::number(qint64(::getpid())) + '\n' +
                                   QCoreApplication::applicationName().toUtf8() + '\n' +
                                   thisComputer().toUtf8() + '\n';
        // Emptied first: a shorter text written over a longer one would leave the old end behind
        // it.
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, content.constData(), size_t(content.size()), 0) != ssize_t(content.size())) {
            failed(State::NotWritable);
            ::close(fd);
            return false;
        }
        ::fsync(fd);
        SyncFolder(QFileInfo(m_path).absolutePath());
        // The descriptor stays open for as long as the lock is held, since closing it gives up the
        // flock.
        m_fd = fd;
        m_state = State::Held;
        return true;
    }
    // All 20 passes lost their file; m_state is still the Failed set at the start.
    m_failure = QStringLiteral("it keeps changing");
    return false;
}

void FolderLock::unlock()
{
    if (m_state != State::Held)
        return;
    // Removed while still held, so that a process waiting for it finds the name gone and starts over.
    struct stat held
    {
    }, named{};
    const QByteArray path = QFile::encodeName(m_path);
    // Only the file locked here is removed. If the name now leads to another one, that may be
    // someone else's lock and stays.
    if (::fstat(m_fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(held, named))
        ::unlink(path.constData());
    ::close(m_fd);
    m_fd = -1;
    m_state = State::Free;
}

#else

bool FolderLock::tryLock()
{
    if (m_state == State::Held)
        return true;
    // A timeout of 0 makes one attempt without waiting.
    if (m_lock->tryLock(0)) {
        m_state = State::Held;
        return true;
    }
    qint64 pid = 0;
    QString appName;
    m_lock->getLockInfo(&pid, &m_otherComputer, &appName);
    m_otherProcess = pid;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        // A lock that names no computer counts as held on this one.
        m_state = !m_otherComputer.isEmpty() && m_otherComputer != thisComputer() ? State::OtherComputer
                                                                                  : State::Running;
        break;
    case QLockFile::PermissionError:
        m_state = State::NotWritable;
        break;
    default:
        m_state = State::Failed;
        break;
    }
    return false;
}

void FolderLock::unlock()
{
    if (m_state != State::Held)
        return;
    m_lock->unlock();
    m_state = State::Free;
}

#endif

// Empty when the lock is free or held; otherwise a sentence for the user about the last failed
// attempt.
QString FolderLock::error() const
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(m_path).absolutePath());
    const QString file = QDir::toNativeSeparators(m_path);
    switch (m_state) {
    case State::Free:
    case State::Held:
        return {};
    case State::Running:
        return QStringLiteral("Vitacard is already running on the folder \"%1\"%2.")
            .arg(folder,
                 m_otherProcess > 0 ? QStringLiteral(" (process %1)").arg(m_otherProcess) : QString());
    case State::OtherComputer:
        // Passing all the texts to one arg call fills the places in a single pass, so a folder
        // name that itself contains "%2" is left intact.
        return QStringLiteral(
                   "The folder \"%1\" is in use by process %2 on the computer \"%3\", says its lock "
                   "file %4. If Vitacard no longer runs there (the folder was moved to this "
                   "computer, or that computer stopped while Vitacard ran), delete %4 and start "
                   "again; otherwise close Vitacard on \"%3\" first.")
            .arg(folder, m_otherProcess > 0 ? QString::number(m_otherProcess) : QStringLiteral("(unknown)"),
                 m_otherComputer, file);
    case State::NotWritable:
        return QStringLiteral("The lock file \"%1\" cannot be created: the folder is not writable.")
            .arg(file);
    case State::Failed:
        break;
    }
    // The reason is added only where tryLock noted one; the QLockFile variant notes none.
    return QStringLiteral("The lock file \"%1\" cannot be written%2.")
        .arg(file, m_failure.isEmpty() ? QString() : QStringLiteral(": ") + m_failure);
}
