// Writing a file at a place the user named (an export, a backup): the whole file or nothing, never through
// a symbolic link that someone else may have put there, and never over one of the program folder's own
// files, which a mistyped name would otherwise destroy (the database, the only copy of its key).
#pragma once

#include <QFile>
#include <QString>

#include <memory>

// Why `destination` must not be written, when it is (after resolving links and hard links) one of the files
// of `programFolder` that the program keeps: the database and its side files, vitacard.ini, the lock, a file
// of the page folder, a change of key in progress. Empty when it may be written.
QString ProtectedDestination(const QString& destination, const QString& programFolder);

// The new file for `destination`, written under a temporary name beside it and put in its place by commit().
// Throws DatabaseError, saying why in words for the user, whenever it refuses or fails.
class SafeOutputFile
{
public:
    enum class Existing
    {
        Refuse,
        Replace,
    };

    // Refuses a destination that is a symbolic link (a dangling one too), that is not a regular file, that
    // exists when `existing` says Refuse, or that ProtectedDestination names. The temporary file is new
    // (never one that was there), readable by its owner only, named `temporaryPrefix` and a random part.
    // Leftovers of that prefix from an interrupted earlier run are removed first.
    // A writer of many files into one folder removes the leftovers with its first file only
    // (`leftovers` Keep for the others), so that it does not list the folder again for each file.
    enum class Leftovers
    {
        Remove,
        Keep,
    };
    SafeOutputFile(const QString& destination, const QString& programFolder, Existing existing,
                   const QString& temporaryPrefix, Leftovers leftovers = Leftovers::Remove);
    ~SafeOutputFile();
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;

    const QString& destination() const { return m_destination; }
    // For writers that open the file by its name (SQLite): it is empty until they write.
    const QString& temporaryPath() const { return m_temporary; }
    // Open for writing on the temporary file.
    QFile& file() { return m_file; }

    // Syncs the file, checks that the temporary is still the file made here and the destination still a
    // regular file or none, puts it in place in one step and syncs the folder.
    void commit();

private:
    void discard();

    QString m_destination;
    QString m_programFolder;
    Existing m_existing;
    QString m_temporary;
    QFile m_file;
    int m_fd = -1;
    bool m_committed = false;
};
