// The claim of one program folder: while one process holds it, no other copy of the program (nor a tool
// that must not run beside it) works on the folder's database. The claim ends with the process, also
// when it is killed (a lock left by a dead process is taken over).
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

class FolderLock
{
public:
    explicit FolderLock(const QString& programFolder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Claims the folder without waiting; false when another running process holds it (or the lock file
    // cannot be written: see error()).
    bool tryLock();
    void unlock();
    bool isLocked() const;
    // The last tryLock failed because another running process holds the folder.
    bool heldElsewhere() const { return m_lock->error() == QLockFile::LockFailedError; }
    // Why the last tryLock failed, in words for the user.
    QString error() const;

    static QString lockPath(const QString& programFolder);

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
