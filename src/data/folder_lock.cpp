#include "folder_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FolderLock::FolderLock(const QString& programFolder)
    : m_path(lockPath(programFolder)), m_lock(std::make_unique<QLockFile>(m_path))
{
    // Held for as long as the program runs: never taken over for its age, only when its process is gone.
    m_lock->setStaleLockTime(0);
}

FolderLock::~FolderLock() = default;

QString FolderLock::lockPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("vitacard.lock"));
}

bool FolderLock::tryLock()
{
    if (m_lock->isLocked())
        return true;
    if (!m_lock->tryLock(0))
        return false;
    // It names the process only, but like every file of the folder it is the user's own.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void FolderLock::unlock()
{
    m_lock->unlock();
}

bool FolderLock::isLocked() const
{
    return m_lock->isLocked();
}

QString FolderLock::error() const
{
    switch (m_lock->error()) {
    case QLockFile::NoError:
        return {};
    case QLockFile::LockFailedError:
        return QStringLiteral("Vitacard is already running on the folder \"%1\".")
            .arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath()));
    case QLockFile::PermissionError:
        return QStringLiteral("The lock file \"%1\" cannot be created: the folder is not writable.")
            .arg(QDir::toNativeSeparators(m_path));
    case QLockFile::UnknownError:
        break;
    }
    return QStringLiteral("The lock file \"%1\" cannot be written.").arg(QDir::toNativeSeparators(m_path));
}
