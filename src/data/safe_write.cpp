/*
 * Writes a file under a random temporary name in the destination's own folder, then renames it
 * into place. The constructor turns down unsuitable destinations, clears leftovers and creates the
 * temporary; the caller fills it through file() or temporaryPath(); commit() syncs it, repeats the
 * checks and renames it. Without a successful commit() the destructor deletes the temporary and
 * the destination stays as it was. On Unix one descriptor, m_fd, serves the QFile, the lock and
 * the identity check, so it stays open until commit() or discard() closes it. Refusals are thrown
 * as DatabaseError through fail().
 */
#include "safe_write.h"

#include "connection.h"
#include "database.h"
#include "database_error.h"
#include "folder_lock.h"
#include "key_change.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void fail(const QString& message)
{
    throw DatabaseError(message);
}

// canonicalFilePath() is empty for a path that does not exist. The cleaned absolute path then
// stands in, so that a folder not made yet can still be compared, though without its links
// resolved.
QString canonicalFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

// The files of the program folder that a written file must never replace, with what each one is.
QList<std::pair<QString, QString>> protectedNames()
{
    const QString database = QStringLiteral("is the database itself");
    // Bare file names: ProtectedDestination compares them with the destination's name and also
    // joins them to the program folder. The lock's name is cut out of a path made for ".", so that
    // it follows whatever FolderLock uses.
    return {
        {DatabaseFileName, database},
        {DatabaseFileName + QStringLiteral("-wal"), QStringLiteral("is the database's write-ahead log")},
        {DatabaseFileName + QStringLiteral("-shm"), QStringLiteral("is the database's shared-memory file")},
        {DatabaseFileName + QStringLiteral("-journal"), QStringLiteral("is the database's journal")},
        {SettingsFileName, QStringLiteral("is the settings file, which holds the database's key")},
        {QFileInfo(FolderLock::lockPath(QStringLiteral("."))).fileName(),
         QStringLiteral("is the folder's lock file")},
        {KeyChange::NewDatabaseName, QStringLiteral("is part of a change of the database's key")},
        {KeyChange::NewSettingsName, QStringLiteral("is part of a change of the database's key")},
        {KeyChange::OldSettingsName, QStringLiteral("is part of a change of the database's key")},
    };
}

#ifdef Q_OS_UNIX
// The system calls take bytes in the file system's encoding. The result must outlive the pointer
// from constData(): used inline it lasts to the end of the full expression, and commit() keeps its
// two names in variables.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Reads errno, so it has to run before another system call can overwrite it; syncFolderOrFail
// takes the text before closing its descriptor for that reason.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An inode number is unique only within its device, so both must agree. Hard links to one file
// agree in both.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A rename is an entry in the folder, so syncing the file alone does not make it last through a
// power loss. EINVAL is let pass: it says that this kind of descriptor cannot be synced, not that
// writing failed.
void syncFolderOrFail(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || (::fsync(fd) != 0 && errno != EINVAL)) {
        const QString why = systemError();
        if (fd >= 0)
            ::close(fd);
        fail(QStringLiteral("The folder %1 cannot be synced to the disk: %2.").arg(shown(folder), why));
    }
    ::close(fd);
}

// Renames `from` to `to` unless `to` exists (a dangling link included), in one step where the system has one.
bool placeWhileFree(const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two mean that the file system or the kernel does not know the flag, and the next way
    // is tried. Any other error, EEXIST above all, is the answer, and errno is left for the
    // caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // link() fails with EEXIST when the name is taken, so it never replaces anything. For a moment
    // the file has both names, then the temporary one goes.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return false;
    // A file system without hard links (FAT on a memory stick): the name is checked just before.
    struct stat there
    {
    };
    // lstat() rather than stat(), because stat() would report a dangling link as missing and the
    // rename would then replace it.
    if (::lstat(to.constData(), &there) == 0) {
        // A successful lstat() does not set errno, yet commit() tells a taken name from other
        // failures by EEXIST.
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// A temporary file of an earlier run that was killed or lost its power: no process holds it any more.
void removeLeftovers(const QString& folder, const QString& prefix)
{
    const QDir dir(folder);
    // The six wildcards match the six characters of randomPart(); the two lengths, and the one in
    // the journal pattern below, must change together.
    const QStringList names =
        dir.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a
        // special file that happens to match the pattern.
        const int fd = ::open(native(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info
        {
        };
        // Only a regular file of this user that no running writer holds (each writer holds its own).
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(native(path + QStringLiteral("-journal")).constData());
            ::unlink(native(path).constData());
        }
        ::close(fd);
    }
    // A journal whose copy is gone is no use to anyone.
    for (const QString& name : dir.entryList({prefix + QString(6, u'?') + QStringLiteral("-journal")},
                                             QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        struct stat info
        {
        };
        // "-journal" has 8 characters, so chopping them gives the copy's name: for a prefix "x-",
        // "x-Ab3dE9-journal" leads to "x-Ab3dE9". A journal whose copy still exists stays, since a
        // running writer may need it.
        if (!QFileInfo::exists(path.chopped(8)) && ::lstat(native(path).constData(), &info) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(native(path).constData());
    }
}
#endif

QString randomPart()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString part;
    // sizeof counts the closing zero byte too, so 63 - 1 = 62 letters and an index from 0 to 61.
    // Six of them give 62^6, about 57 billion combinations, so a clash is rare, and the
    // constructor tries again after one.
    for (int i = 0; i < 6; ++i)
        part += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return part;
}

} // namespace

QString ProtectedDestination(const QString& destination, const QString& programFolder)
{
    const QFileInfo dest(destination);
    const QString folder = canonicalFolder(programFolder);
    const QString pageFolder = canonicalFolder(QDir(programFolder).filePath(PageFolderName));
    // Resolves links in the folder part only. A link as the last part of the destination is dealt
    // with by the stat() comparison below.
    const QString parent = canonicalFolder(dest.absolutePath());
    const QString name = dest.fileName();
    const QString what = QStringLiteral("%1 %2: name a file outside the program folder's own files; nothing "
                                        "was written.");
    // The slash keeps a sibling folder with a longer name out: with the page folder "/v/p",
    // "/v/p/a" lies inside it and "/v/p2" does not.
    if (parent == pageFolder || parent.startsWith(pageFolder + QLatin1Char('/')))
        return what.arg(shown(destination),
                        QStringLiteral("in the page folder, where Vitacard keeps the saved pages"));
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity names = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity names = Qt::CaseSensitive;
#endif
    const auto list = protectedNames();
    // The name alone decides here, so a protected file that does not exist yet, such as a journal,
    // is refused as well. The same name in another folder is no reason to refuse.
    if (parent.compare(folder, names) == 0)
        for (const auto& [file, meaning] : list)
            if (name.compare(file, names) == 0)
                return what.arg(shown(destination), meaning);
#ifdef Q_OS_UNIX
    // Another name for one of them (a link, a hard link, a mounted copy of the folder).
    struct stat target
    {
    };
    // stat() follows links, so a link to the database shows the database's own device and inode. A
    // destination that does not exist yet cannot be another name for anything, and the block is
    // skipped.
    if (::stat(native(destination).constData(), &target) == 0) {
        for (const auto& [file, meaning] : list) {
            struct stat kept
            {
            };
            if (::stat(native(QDir(folder).filePath(file)).constData(), &kept) == 0 && sameFile(kept, target))
                return what.arg(shown(destination), meaning + QStringLiteral(" (under another name)"));
        }
        struct stat pages
        {
        };
        // Here the last part is resolved too: a link elsewhere that leads to a saved page gives
        // the page's real folder.
        const QString targetFolder = canonicalFolder(QFileInfo(dest.canonicalFilePath()).absolutePath());
        if (::stat(native(pageFolder).constData(), &pages) == 0 &&
            (targetFolder == pageFolder || targetFolder.startsWith(pageFolder + QLatin1Char('/'))))
            return what.arg(shown(destination),
                            QStringLiteral("in the page folder, where Vitacard keeps the saved pages"));
    }
#endif
    return {};
}

// All checks come before the temporary is made, so a refusal leaves nothing behind. The path is
// made absolute at once, so that a later change of the working directory cannot move the
// destination.
SafeOutputFile::SafeOutputFile(const QString& destination, const QString& programFolder, Existing existing,
                               const QString& temporaryPrefix, Leftovers leftovers)
    : m_destination(QFileInfo(destination).absoluteFilePath()), m_programFolder(programFolder),
      m_existing(existing)
{
    const QFileInfo dest(m_destination);
    const QString folder = dest.absolutePath();
    // Asked first, because exists() follows links: a dangling link would count as a free name in
    // the checks below.
    if (dest.isSymLink())
        fail(QStringLiteral("%1 is a symbolic link (to %2): Vitacard never writes through one. Name the file "
                            "itself; nothing was written.")
                 .arg(shown(m_destination), shown(dest.symLinkTarget())));
    if (dest.exists() && !dest.isFile())
        fail(QStringLiteral("%1 is not a file: name the file to write; nothing was written.")
                 .arg(shown(m_destination)));
    if (dest.exists() && existing == Existing::Refuse)
        fail(QStringLiteral("%1 exists already; nothing was written.").arg(shown(m_destination)));
    if (!QFileInfo(folder).isDir())
        fail(QStringLiteral("The folder of %1 does not exist.").arg(shown(m_destination)));
    const QString refused = ProtectedDestination(m_destination, programFolder);
    if (!refused.isEmpty())
        fail(refused);

#ifdef Q_OS_UNIX
    if (leftovers == Leftovers::Remove)
        removeLeftovers(folder, temporaryPrefix);
    for (int attempt = 0; m_fd < 0; ++attempt) {
        // In the destination's own folder, because a rename cannot cross from one file system to
        // another.
        const QString candidate = QDir(folder).filePath(temporaryPrefix + randomPart());
        // Only a file made here and now: never one that someone else put there, nor a link.
        m_fd =
            ::open(native(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another try; a missing right or a full disk fails at once.
        // The count starts at 0, so the 102nd taken name in a row ends the loop.
        if (m_fd < 0 && (errno != EEXIST || attempt > 100))
            fail(QStringLiteral("A file cannot be created in the folder %1: %2.")
                     .arg(shown(folder), systemError()));
        if (m_fd >= 0)
            m_temporary = candidate;
    }
    // The umask can only narrow 0600; a file system that ignores modes keeps its own rule.
    ::fchmod(m_fd, S_IRUSR | S_IWUSR);
    // Held while it is written: a later run removes only a temporary that nobody holds.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    // DontCloseHandle leaves m_fd open when m_file closes, and with it the lock. Unbuffered sends
    // each write straight to the descriptor.
    if (!m_file.open(m_fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        // The destructor does not run for an object whose constructor throws, so the temporary and
        // the descriptor are cleared up here.
        discard();
        fail(QStringLiteral("%1 cannot be written: %2.").arg(shown(m_temporary), m_file.errorString()));
    }
#else
    for (int attempt = 0; m_temporary.isEmpty(); ++attempt) {
        const QString candidate = QDir(folder).filePath(temporaryPrefix + randomPart());
        m_file.setFileName(candidate);
        // NewOnly fails on an existing name. If the candidate exists after a failure, its name was
        // taken and another is tried; if not, the folder itself refuses.
        if (m_file.open(QIODevice::NewOnly | QIODevice::WriteOnly | QIODevice::Unbuffered,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            m_temporary = candidate;
        else if (attempt > 100 || !QFileInfo::exists(candidate))
            fail(QStringLiteral("A file cannot be created in the folder %1: %2.")
                     .arg(shown(folder), m_file.errorString()));
    }
#endif
}

SafeOutputFile::~SafeOutputFile()
{
    if (!m_committed)
        discard();
}

void SafeOutputFile::discard()
{
    // Closed first, since Windows does not delete an open file. On Unix m_fd, and so the lock, is
    // held until the names are gone.
    m_file.close();
    if (!m_temporary.isEmpty()) {
        // SQLite, writing by temporaryPath(), may have left a journal beside the file.
        QFile::remove(m_temporary + QStringLiteral("-journal"));
        QFile::remove(m_temporary);
    }
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
    // The system may give a closed number to another file, so it must not be closed a second time.
    m_fd = -1;
#endif
}

void SafeOutputFile::commit()
{
    const QString folder = QFileInfo(m_destination).absolutePath();
#ifdef Q_OS_UNIX
    // Synced before the rename: otherwise a power loss could leave the final name on a file whose
    // contents never reached the disk. fsync() covers the whole file, including what a writer
    // stored through a descriptor of its own.
    if (!m_file.flush() || ::fsync(m_fd) != 0)
        fail(QStringLiteral("%1 cannot be written: %2.").arg(shown(m_destination), systemError()));
    // The name still leads to the file made here (nobody put another one there since).
    struct stat made
    {
    }, now{};
    // lstat() looks at the name itself, so a link put in its place differs from the file made here
    // even if it leads to it.
    if (::fstat(m_fd, &made) != 0 || ::lstat(native(m_temporary).constData(), &now) != 0 ||
        !sameFile(made, now))
        fail(QStringLiteral("The temporary file %1 was replaced by another while it was written; nothing was "
                            "put at %2.")
                 .arg(shown(m_temporary), shown(m_destination)));
    // Checked again right before the rename: the destination may have changed since the start.
    struct stat there
    {
    };
    if (::lstat(native(m_destination).constData(), &there) == 0) {
        if (S_ISLNK(there.st_mode))
            fail(QStringLiteral("%1 is a symbolic link now: Vitacard never writes through one; nothing was "
                                "written.")
                     .arg(shown(m_destination)));
        if (!S_ISREG(there.st_mode))
            fail(QStringLiteral("%1 is not a file: nothing was written.").arg(shown(m_destination)));
        if (m_existing == Existing::Refuse)
            fail(QStringLiteral("%1 exists already; nothing was written.").arg(shown(m_destination)));
    }
    // Asked again because links and hard links may have changed while the file was being written.
    const QString refused = ProtectedDestination(m_destination, m_programFolder);
    if (!refused.isEmpty())
        fail(refused);
    const QByteArray from = native(m_temporary);
    const QByteArray to = native(m_destination);
    if (m_existing == Existing::Replace) {
        // rename(2) replaces a link itself, never what it points to.
        if (::rename(from.constData(), to.constData()) != 0)
            fail(
                QStringLiteral("The file cannot be put at %1: %2.").arg(shown(m_destination), systemError()));
    } else {
        // Put in place only while the name is free: a link made meanwhile is not followed but refused.
        if (!placeWhileFree(from, to)) {
            // Kept before the message is built, since other calls may change errno.
            const bool taken = errno == EEXIST;
            fail(taken ? QStringLiteral("%1 exists already; nothing was written.").arg(shown(m_destination))
                       : QStringLiteral("The file cannot be put at %1: %2.")
                             .arg(shown(m_destination), systemError()));
        }
    }
    // The file has its final name now, so the destructor leaves it alone. If the folder sync below
    // fails, commit() still throws, although the destination already holds the new contents.
    m_committed = true;
    m_file.close();
    ::close(m_fd);
    m_fd = -1;
    // The rename is on the disk before the file is reported as written.
    syncFolderOrFail(folder);
#else
    if (!m_file.flush())
        fail(QStringLiteral("%1 cannot be written: %2.").arg(shown(m_destination), m_file.errorString()));
    // Windows does not rename a file that is held open this way.
    m_file.close();
    std::error_code error;
    // The rename below replaces an existing file, so Refuse has to be checked before it.
    if (m_existing == Existing::Refuse && QFileInfo::exists(m_destination))
        fail(QStringLiteral("%1 exists already; nothing was written.").arg(shown(m_destination)));
    // With an error code the call reports a failure instead of throwing filesystem_error, and
    // fail() turns it into the DatabaseError callers expect.
    std::filesystem::rename(std::filesystem::path(m_temporary.toStdU16String()),
                            std::filesystem::path(m_destination.toStdU16String()), error);
    if (error)
        fail(QStringLiteral("The file cannot be put at %1: %2.")
                 .arg(shown(m_destination), QString::fromStdString(error.message())));
    m_committed = true;
    SyncFolder(folder);
#endif
}
