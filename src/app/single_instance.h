// One running copy per program folder. The first copy claims the folder and listens for later ones; a
// later copy asks the running one to bring its window forward, and ends. Only the same user is heard: the
// socket lies in a folder of the user's own ($XDG_RUNTIME_DIR, or a private one) and a connection from
// anyone else is closed at once, as is one that does not ask within a second; a few at a time at most.
#pragma once

#include "data/folder_lock.h"

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString& programFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process now holds the folder; then `bringForward` runs whenever a later copy starts.
    bool claim(std::function<void()> bringForward);
    // The folder's lock alone, which needs no application object yet (claim then only listens).
    bool claimFolder() { return m_lock.tryLock(); }
    const QString& folder() const { return m_folder; }
    // For a later copy: asks the running copy to come forward. False when none answered.
    bool askRunningToComeForward();
    // The claim failed because another copy runs on the folder.
    bool runningElsewhere() const { return m_lock.heldElsewhere(); }
    // Why the claim failed, in words for the user (empty while another copy runs and answers).
    QString error() const { return m_lock.error(); }

    // The local socket's path: one per user and program folder. Empty when the user has no private folder
    // for it (then no copy listens, and a later one ends at the lock).
    static QString serverName(const QString& programFolder);
    // How many connections are answered at the same time; more are closed at once.
    static constexpr int MaxConnections = 8;
    // How long a connection may take to ask.
    static constexpr int RequestTimeoutMs = 1000;

private:
    void answer();

    QString m_folder;
    FolderLock m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_bringForward;
    int m_connections = 0;
    int m_endStep = 0;
};
