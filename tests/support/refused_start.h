// Starting the program on a database it must refuse (damaged, wrong password setting, missing table...).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TestProgram;

// Makes a file or a folder read-only for this process while it lives, the superuser included: the mode
// bits for an ordinary user, the immutable attribute for the superuser, whom the bits do not stop. made()
// is false where neither can be done (a file system without the attribute).
class ReadOnlyGuard
{
public:
    explicit ReadOnlyGuard(const QString& path);
    ~ReadOnlyGuard();
    ReadOnlyGuard(const ReadOnlyGuard&) = delete;
    ReadOnlyGuard& operator=(const ReadOnlyGuard&) = delete;
    bool made() const { return m_made; }

private:
    QString m_path;
    bool m_made = false;
    bool m_immutable = false;
    unsigned m_mode = 0;
};

// A whole file's bytes (empty when it cannot be read), and writing them back.
QByteArray ReadFile(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);

// Starts the program in `folder` and checks the orderly end: exactly one message, naming the database file
// and holding `reason` and `alsoSays`; the end of the process with the database closed; no sign-in, first
// run or main window, however often the splash's timer still fires; and the database file as it was. The
// message holds none of `neverSays`. Opening waits `busyTimeoutMs` for a database another program holds.
void CheckRefusedStart(const TestProgram& folder, const QString& reason, const QString& alsoSays,
                       const QStringList& neverSays = {}, int busyTimeoutMs = -1);
