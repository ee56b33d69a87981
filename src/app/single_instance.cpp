#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QByteArray Request = QByteArrayLiteral("come forward\n");

// On Linux the name lives in the abstract namespace: no file is left anywhere, even after a kill.
#ifdef Q_OS_LINUX
constexpr auto ServerOptions = QLocalServer::AbstractNamespaceOption;
constexpr auto SocketOptions = QLocalSocket::AbstractNamespaceOption;
#else
constexpr auto ServerOptions = QLocalServer::UserAccessOption;
constexpr auto SocketOptions = QLocalSocket::NoOptions;
#endif

} // namespace

SingleInstance::SingleInstance(const QString& programFolder, QObject* parent)
    : QObject(parent), m_folder(programFolder), m_lock(programFolder)
{}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& programFolder)
{
    const QString canonical = QFileInfo(programFolder).canonicalFilePath();
    QByteArray key = (canonical.isEmpty() ? QDir(programFolder).absolutePath() : canonical).toUtf8();
#ifdef Q_OS_UNIX
    key += '\0' + QByteArray::number(static_cast<qulonglong>(geteuid()));
#endif
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("vitacard-") + QString::fromLatin1(digest);
}

bool SingleInstance::claim(std::function<void()> bringForward)
{
    if (!m_lock.tryLock())
        return false;
    m_bringForward = std::move(bringForward);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(ServerOptions);
    const QString name = serverName(m_folder);
    // The folder is ours now: a name left behind belongs to a copy that is gone.
    if (!m_server->listen(name)) {
        QLocalServer::removeServer(name);
        m_server->listen(name); // without it a later copy still ends at the lock, only without a reply
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request is understood; anything else, from anyone, is dropped.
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
    QLocalSocket socket;
    socket.setSocketOptions(SocketOptions);
    socket.connectToServer(serverName(m_folder));
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(Request);
    const bool sent = socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    return sent;
}
