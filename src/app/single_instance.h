// One running copy per program folder. The first copy claims the folder and listens for later ones; a
// later copy asks the running one to bring its window forward, and ends.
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
    // For a later copy: asks the running copy to come forward. False when none answered.
    bool askRunningToComeForward();
    // The claim failed because another copy runs on the folder.
    bool runningElsewhere() const { return m_lock.heldElsewhere(); }
    // Why the claim failed, in words for the user (empty while another copy runs and answers).
    QString error() const { return m_lock.error(); }

    // The local socket's name: one per user and program folder.
    static QString serverName(const QString& programFolder);

private:
    void answer();

    QString m_folder;
    FolderLock m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_bringForward;
};
