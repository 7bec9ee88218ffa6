#include "CloseChannel.h"

#include "FolderHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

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

// A real folder of this user where nobody else may create a name.
bool isOwnFolder(const QString &folder)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

// The user's home folder: where the session says, else where the user database says.
QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return QDir::cleanPath(home);
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, '\0');
    struct passwd entry = {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) != 0
        || !found || !found->pw_dir)
        return QString();
    const QString dir = QFile::decodeName(found->pw_dir);
    return QDir::isAbsolutePath(dir) ? QDir::cleanPath(dir) : QString();
}

enum class Kind {
    Runtime, // the session's runtime folder
    Temporary, // the user's own folder in the shared temporary folder
    Home, // the user's own folder in the home folder
    Program, // the program folder
};

struct Place
{
    QString folder;
    Kind kind;
};

// Every folder where the socket may live, best first, whether it can hold it or not.
QList<Place> places(const QString &programFolder)
{
    QList<Place> list;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        list.append({QDir::cleanPath(runtime), Kind::Runtime});
    list.append({QDir::tempPath() + QStringLiteral("/dravik-%1").arg(::getuid()), Kind::Temporary});
    const QString home = homeFolder();
    if (!home.isEmpty())
        list.append({QDir(home).filePath(QStringLiteral(".dravik")), Kind::Home});
    list.append({QDir::cleanPath(QDir(programFolder).absolutePath()), Kind::Program});
    return list;
}

// Whether the place may hold the socket: the user's own folders are made (0700) when missing
// and make asks for it, and count only when the user alone may enter them, so nobody else can
// have taken the name first; the program folder, only when nobody else may create names in it.
bool usable(const Place &place, bool make)
{
    switch (place.kind) {
    case Kind::Runtime:
        return isPrivateFolder(place.folder);
    case Kind::Temporary:
    case Kind::Home:
        if (make)
            ::mkdir(QFile::encodeName(place.folder).constData(), 0700);
        return isPrivateFolder(place.folder);
    case Kind::Program:
        return isOwnFolder(place.folder);
    }
    return false;
}

// Qt refuses a socket path of sizeof(sun_path) - 1 bytes, though the system takes it.
constexpr qsizetype kLongestPath = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;

bool fitsAddress(const QString &path)
{
    return QFile::encodeName(path).size() <= kLongestPath;
}

// The socket of one place: its path in the folder (its usual name, or a shorter one derived
// from the same hash where the folder's path leaves too little room), and the path it is
// reached by. Where neither name fits, the usual name is reached through an open descriptor of
// the folder, "/proc/self/fd/N/name", which always fits whatever the folder's path.
class Address
{
public:
    Address(const QString &folder, const QString &caption, const QString &programFolder)
    {
        const QString hash = folderHash(caption, programFolder);
        const QString usual = QStringLiteral("dravik-") + hash;
        for (const QString &name : {usual, QStringLiteral("d-") + hash.left(16)}) {
            m_path = folder + u'/' + name;
            if (fitsAddress(m_path)) {
                m_reach = m_path;
                return;
            }
        }
        m_path = folder + u'/' + usual;
        m_folder = ::open(QFile::encodeName(folder).constData(),
                          O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_folder >= 0)
            m_reach = QStringLiteral("/proc/self/fd/%1/").arg(m_folder) + usual;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~Address()
    {
        if (m_folder >= 0)
            ::close(m_folder);
    }
    Address(const Address &) = delete;
    Address &operator=(const Address &) = delete;

    // Where the socket lies.
    QString path() const { return m_path; }
    // The path that reaches it from this process; empty when nothing does.
    QString reach() const { return m_reach; }
    // Why nothing reaches it.
    QString errorString() const { return m_error; }
    // Hands the folder's descriptor, which the path that reaches the socket needs, to the caller.
    int takeFolder() { return std::exchange(m_folder, -1); }

private:
    QString m_path;
    QString m_reach;
    QString m_error;
    int m_folder = -1;
};

// The user id of the process at the other end of a local socket; nullopt when it cannot be
// told.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    struct ucred credentials = {};
    socklen_t size = sizeof(credentials);
    if (descriptor < 0
        || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

bool peerIsThisUser(qintptr descriptor)
{
    return peerUser(descriptor) == ::getuid();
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

CloseChannel::~CloseChannel()
{
    // The server removes its socket through the path it listens on, which may need the folder's
    // descriptor.
    m_server->close();
    releaseFolder();
}

void CloseChannel::releaseFolder()
{
    if (m_listenFolder >= 0)
        ::close(m_listenFolder);
    m_listenFolder = -1;
}

QByteArray CloseChannel::closeMessage()
{
    return QByteArrayLiteral("CLOSE\n");
}

QStringList CloseChannel::socketFolders(const QString &programFolder)
{
    QStringList list;
    for (const Place &place : places(programFolder)) {
        if (usable(place, place.kind == Kind::Temporary))
            list.append(place.folder);
    }
    return list;
}

QString CloseChannel::serverName(const QString &caption, const QString &programFolder)
{
    const QStringList folders = socketFolders(programFolder);
    return folders.isEmpty() ? QString() : Address(folders.first(), caption, programFolder).path();
}

bool CloseChannel::listen()
{
    if (m_server->isListening())
        return true;
    m_error.clear();
    // Each place in turn: postClose looks in the same places, in the same order.
    QStringList failures;
    for (const Place &place : places(m_folder)) {
        if (!usable(place, true))
            continue;
        Address address(place.folder, m_caption, m_folder);
        const QString name = address.reach();
        if (name.isEmpty()) {
            failures << QStringLiteral("%1 (%2)").arg(address.path(), address.errorString());
            continue;
        }
        // The server binds beside the name and renames its socket into place, replacing
        // whatever is there: a socket that answers is looked for first, and belongs to a
        // running program, which postClose would reach before this one.
        if (QFileInfo(name).exists() || QFileInfo(name).isSymLink()) {
            if (answers(name)) {
                m_error = QStringLiteral("outro programa já responde em %1").arg(address.path());
                return false;
            }
            // Nobody answers: the socket of a copy that died.
            QLocalServer::removeServer(name);
        }
        if (m_server->listen(name)) {
            m_path = address.path();
            m_listenFolder = address.takeFolder();
            return true;
        }
        failures << QStringLiteral("%1 (%2)").arg(address.path(), m_server->errorString());
    }
    if (failures.isEmpty()) {
        QStringList tried;
        for (const Place &place : places(m_folder))
            tried.append(place.folder);
        m_error = QStringLiteral("nenhuma das pastas possíveis é só deste utilizador (%1)")
                      .arg(tried.join(QStringLiteral(", ")));
    } else {
        m_error = QStringLiteral("não foi possível escutar em %1")
                      .arg(failures.join(QStringLiteral(", ")));
    }
    return false;
}

QString CloseChannel::path() const
{
    return m_server->isListening() ? m_path : QString();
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
        // The close is obeyed only from this user's own programs.
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            emit rejected();
            continue;
        }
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
    for (const Place &place : places(programFolder)) {
        if (!usable(place, false))
            continue;
        const Address address(place.folder, caption, programFolder);
        if (address.reach().isEmpty())
            continue;
        QLocalSocket socket;
        socket.connectToServer(address.reach());
        if (!socket.waitForConnected(kConnectTimeoutMs))
            continue;
        // The message goes only to a program of this user's.
        if (!peerIsThisUser(socket.socketDescriptor())) {
            socket.abort();
            continue;
        }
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
