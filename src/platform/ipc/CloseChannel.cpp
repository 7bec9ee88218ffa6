#include "CloseChannel.h"

#include "FolderHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kConnectTimeoutMs = 5000;
// A listener answers at once; a socket file nobody listens on refuses at once.
constexpr int kProbeTimeoutMs = 1000;

// A real folder (no link) of this user that nobody else may enter, so nobody else can create
// or replace a name in it.
bool isPrivateFolder(const QString &folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return false;
    struct stat st = {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The user's own folder in the shared temporary folder, made when missing; empty when the name
// is held by something else (another user may have made it first).
QString ownTemporaryFolder(bool create)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/dravik-%1").arg(::getuid());
    if (create)
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder) ? folder : QString();
}

// Qt refuses a socket path of sizeof(sun_path) - 1 bytes, though the system takes it.
constexpr qsizetype kLongestPath = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;

bool fitsAddress(const QString &path)
{
    return QFile::encodeName(path).size() <= kLongestPath;
}

// The socket's path in a folder: its usual name, or a shorter one derived from the same hash
// where the folder's path leaves too little room; empty when neither fits.
QString pathIn(const QString &folder, const QString &caption, const QString &programFolder)
{
    const QString hash = folderHash(caption, programFolder);
    for (const QString &name :
         {QStringLiteral("dravik-") + hash, QStringLiteral("d-") + hash.left(16)}) {
        const QString path = folder + u'/' + name;
        if (fitsAddress(path))
            return path;
    }
    return QString();
}

QStringList folders(const QString &programFolder, bool create)
{
    QStringList list;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        list.append(QDir::cleanPath(runtime));
    const QString own = ownTemporaryFolder(create);
    if (!own.isEmpty())
        list.append(own);
    list.append(QDir::cleanPath(QDir(programFolder).absolutePath()));
    return list;
}

QStringList socketPaths(const QString &caption, const QString &programFolder, bool create)
{
    QStringList paths;
    for (const QString &folder : folders(programFolder, create)) {
        const QString path = pathIn(folder, caption, programFolder);
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

bool answers(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool up = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return up;
}

} // namespace

CloseChannel::CloseChannel(const QString &caption, const QString &programFolder,
                           std::function<void()> onClose, QObject *parent)
    : QObject(parent)
    , m_caption(caption)
    , m_folder(programFolder)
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

QStringList CloseChannel::socketFolders(const QString &programFolder)
{
    return folders(programFolder, true);
}

QString CloseChannel::serverName(const QString &caption, const QString &programFolder)
{
    return socketPaths(caption, programFolder, true).value(0);
}

bool CloseChannel::listen()
{
    if (m_server->isListening())
        return true;
    m_error.clear();
    const QStringList names = socketPaths(m_caption, m_folder, true);
    if (names.isEmpty()) {
        m_error = QStringLiteral("nenhuma pasta privada tem lugar para o nome do canal (%1)")
                      .arg(folders(m_folder, false).join(QStringLiteral(", ")));
        return false;
    }
    // Each place in turn: postClose looks in the same places, in the same order.
    QStringList failures;
    for (const QString &name : names) {
        // The server binds beside the name and renames its socket into place, replacing
        // whatever is there: a socket that answers is looked for first, and belongs to a
        // running program, which postClose would reach before this one.
        if (QFileInfo(name).exists() || QFileInfo(name).isSymLink()) {
            if (answers(name)) {
                m_error = QStringLiteral("outro programa já responde em %1").arg(name);
                return false;
            }
            // Nobody answers: the socket of a copy that died.
            QLocalServer::removeServer(name);
        }
        if (m_server->listen(name))
            return true;
        failures << QStringLiteral("%1 (%2)").arg(name, m_server->errorString());
    }
    m_error =
        QStringLiteral("não foi possível escutar em %1").arg(failures.join(QStringLiteral(", ")));
    return false;
}

QString CloseChannel::path() const
{
    return m_server->isListening() ? m_server->fullServerName() : QString();
}

bool CloseChannel::isListening() const
{
    return m_server->isListening();
}

QString CloseChannel::errorString() const
{
    return m_error.isEmpty() ? m_server->errorString() : m_error;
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
    // The listener may have found a folder that this side does not see the same way (another
    // environment): every place it may be is tried, best first.
    for (const QString &path : socketPaths(caption, programFolder, false)) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(kConnectTimeoutMs))
            continue;
        socket.write(closeMessage());
        if (!socket.waitForBytesWritten(kConnectTimeoutMs))
            return false;
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(kConnectTimeoutMs);
        return true;
    }
    return false;
}

} // namespace platform
