#include "single_instance.h"

#include "data/process_end.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

const QByteArray Request = QByteArrayLiteral("come forward\n");

#ifdef Q_OS_UNIX
// A folder that only this user can enter: the socket in it is out of every other user's reach.
bool isPrivateFolder(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    // Without a session's runtime folder: one of the user's own in the temporary folder, never one that
    // someone else made or can enter.
    const QString own =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("vitacard-%1").arg(static_cast<qulonglong>(::geteuid())));
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(own) ? own : QString();
}

bool fromThisUser(QLocalSocket* socket)
{
    const int fd = int(socket->socketDescriptor());
#ifdef SO_PEERCRED
    struct ucred peer
    {
    };
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}
#endif

} // namespace

SingleInstance::SingleInstance(const QString& programFolder, QObject* parent)
    : QObject(parent), m_folder(programFolder), m_lock(programFolder)
{}

SingleInstance::~SingleInstance()
{
    if (m_endStep)
        ProcessEnd::remove(m_endStep);
}

QString SingleInstance::serverName(const QString& programFolder)
{
    const QString canonical = QFileInfo(programFolder).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? QDir(programFolder).absolutePath() : canonical).toUtf8();
    const QString name =
        QStringLiteral("vitacard-") +
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
#ifdef Q_OS_UNIX
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(name);
#else
    return name; // a named pipe, which QLocalServer's UserAccessOption keeps to this user
#endif
}

bool SingleInstance::claim(std::function<void()> bringForward)
{
    if (!m_lock.tryLock())
        return false;
    m_bringForward = std::move(bringForward);
    const QString name = serverName(m_folder);
    if (name.isEmpty())
        return true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(MaxConnections);
    // The folder is ours now: a socket left behind belongs to a copy that is gone.
    if (!m_server->listen(name)) {
        QLocalServer::removeServer(name);
        m_server->listen(name); // without it a later copy still ends at the lock, only without a reply
    }
    // Removed at the end (which runs no destructors), so that nothing is left in the user's folder.
    if (m_server->isListening())
        m_endStep = ProcessEnd::add([name] { QLocalServer::removeServer(name); });
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
#ifdef Q_OS_UNIX
        const bool allowed = fromThisUser(socket);
#else
        const bool allowed = true;
#endif
        // Nobody else is heard, and nobody keeps the program's files busy.
        if (!allowed || m_connections >= MaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(RequestTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request is understood; anything else is dropped.
            if (socket->bytesAvailable() > Request.size()) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const bool asked = socket->readLine() == Request;
            socket->disconnectFromServer();
            if (asked && m_bringForward)
                m_bringForward();
        });
    }
}

bool SingleInstance::askRunningToComeForward()
{
    const QString name = serverName(m_folder);
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(Request);
    const bool sent = socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    return sent;
}
