#include "platform/ipc/CloseChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kConnectTimeoutMs = 5000;

// Both sides must name one folder alike, whatever its spelling or trailing separator.
QString normalFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

CloseChannel::CloseChannel(const QString &caption, const QString &programFolder,
                           std::function<void()> onClose, QObject *parent)
    : QObject(parent)
    , m_name(serverName(caption, programFolder))
    , m_onClose(std::move(onClose))
    , m_server(new QLocalServer(this))
{
    // Only the same user may post the close message.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CloseChannel::accept);
}

CloseChannel::~CloseChannel() = default;

QByteArray CloseChannel::closeMessage()
{
    return QByteArrayLiteral("CLOSE\n");
}

QString CloseChannel::serverName(const QString &caption, const QString &programFolder)
{
    const QByteArray key = caption.toUtf8() + '\0' + normalFolder(programFolder).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("dravik-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash.left(32)));
}

bool CloseChannel::listen()
{
    if (m_server->listen(m_name))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}

QString CloseChannel::errorString() const
{
    return m_server->errorString();
}

void CloseChannel::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The whole connection must be the message: a longer one is cut off at once.
        auto received = std::make_shared<QByteArray>();
        auto decided = std::make_shared<bool>(false);
        const auto finish = [this, socket, received, decided](bool complete) {
            if (*decided)
                return;
            *decided = true;
            socket->deleteLater();
            if (complete && *received == closeMessage()) {
                if (m_onClose)
                    m_onClose();
            } else {
                emit rejected();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, [socket, received, finish] {
            *received += socket->read(closeMessage().size() + 1 - received->size());
            if (received->size() > closeMessage().size()) {
                finish(false);
                socket->abort();
            }
        });
        const auto ended = [socket, received, finish] {
            if (socket->isOpen())
                *received += socket->read(closeMessage().size() + 1 - received->size());
            finish(received->size() <= closeMessage().size());
        };
        connect(socket, &QLocalSocket::disconnected, this, ended);
        if (socket->state() != QLocalSocket::ConnectedState)
            ended();
    }
}

bool CloseChannel::postClose(const QString &caption, const QString &programFolder)
{
    QLocalSocket socket;
    socket.connectToServer(serverName(caption, programFolder));
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(closeMessage());
    if (!socket.waitForBytesWritten(kConnectTimeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

} // namespace platform
