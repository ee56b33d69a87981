// The claim of one program folder: while one process holds it, no other copy of the program (nor a tool
// that must not run beside it) works on the folder's database. The claim ends with the process, also when
// it is killed or the power goes: what decides is a lock the system holds for the running process on the
// file vitacard.lock, not what the file says. The file names the process and its computer, for the user.
#pragma once

#include <QString>

#include <memory>

#ifndef Q_OS_UNIX
class QLockFile;
#endif

class FolderLock
{
public:
    explicit FolderLock(const QString& programFolder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Ends the claim (unlock()).
    ~FolderLock();

    // Claims the folder without waiting. A lock file that no running process of this computer holds is
    // taken over, whatever it holds (nothing, garbage, a process that is gone) and however old it is. False
    // when a running process holds it, when it names another computer (see error()), or when the lock file
    // cannot be written.
    bool tryLock();
    // Ends the claim and removes the lock file.
    void unlock();
    bool isLocked() const;
    // The last tryLock failed because another process holds the folder, here or on another computer.
    bool heldElsewhere() const;
    // The last tryLock failed because the lock names another computer: the folder was moved, or it is
    // shared and in use there.
    bool heldOnAnotherComputer() const { return m_state == State::OtherComputer; }
    // Why the last tryLock failed, in words for the user, with what to do.
    QString error() const;

    static QString lockPath(const QString& programFolder);
    // Ends every claim of this process: for an end that runs no destructors (_Exit).
    static void releaseAll();

private:
    enum class State
    {
        Free,
        Held,
        Running,
        OtherComputer,
        NotWritable,
        Failed,
    };

    QString m_path;
    State m_state = State::Free;
    qint64 m_otherProcess = 0;
    QString m_otherComputer;
    QString m_failure;
#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_lock;
#endif
};
