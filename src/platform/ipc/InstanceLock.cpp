#include "InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Whether the process lives and runs the program of that name: an id that went to another
// program since is no holder.
bool runsProgram(qint64 pid, const QString &program)
{
    if (pid <= 0 || pid_t(pid) != pid)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (exe.isEmpty()) {
        // Gone meanwhile, or another user's process, whose program cannot be read: that one
        // counts as running.
        return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
    }
    // A program replaced on disk (an update) while it runs is still that program.
    QString name = QFileInfo(exe).fileName();
    const QLatin1String deleted(" (deleted)");
    if (name.endsWith(deleted))
        name.chop(deleted.size());
    return name == QFileInfo(program).fileName();
}

} // namespace

InstanceLock::InstanceLock(const QString &programName, const QString &programFolder)
    : m_folder(QDir(programFolder).absolutePath())
    , m_path(QDir(programFolder).filePath(programName + QStringLiteral(".lock")))
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    // The program holds the lock for days: only a dead holder makes it stale, never its age.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    if (m_lock->isLocked())
        return true;
    if (!m_lock->tryLock(0))
        return false;
    // Made through the process's umask, which usually lets others read it: the lock file is
    // the user's alone, whatever the umask.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    return true;
}

bool InstanceLock::isLocked() const
{
    return m_lock->isLocked();
}

bool InstanceLock::heldByOtherCopy() const
{
    return m_lock->error() == QLockFile::LockFailedError;
}

bool InstanceLock::holderRuns() const
{
    qint64 pid = 0;
    QString host;
    QString program;
    if (!m_lock->getLockInfo(&pid, &host, &program))
        return true;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    return runsProgram(pid, program);
}

void InstanceLock::unlock()
{
    m_lock->unlock();
}

bool InstanceLock::folderLacksRoom() const
{
    return lacksRoom(m_folder);
}

bool InstanceLock::lacksRoom(const QString &folder)
{
    // Asked of the file system itself: a small file is written and synced, and only its own
    // answer (no room, no quota) counts; any other failure is no question of room.
    constexpr int kProbeSize = 4096;
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.room-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno == ENOSPC || errno == EDQUOT;
    const QByteArray block(kProbeSize, '\0');
    bool full = false;
    qsizetype written = 0;
    while (written < block.size()) {
        const ssize_t n = ::write(fd, block.constData() + written, size_t(block.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            full = n < 0 && (errno == ENOSPC || errno == EDQUOT);
            break;
        }
        written += n;
    }
    if (written == block.size() && ::fsync(fd) != 0)
        full = errno == ENOSPC || errno == EDQUOT;
    ::close(fd);
    ::unlink(name.constData());
    return full;
}

QString InstanceLock::failureText() const
{
    const QFileInfo folder(m_folder);
    return failureText(m_path, m_folder, folder.exists(), folder.isDir(), folder.isWritable());
}

QString InstanceLock::staleLockText() const
{
    qint64 pid = 0;
    QString host;
    QString program;
    m_lock->getLockInfo(&pid, &host, &program);
    return QStringLiteral("O ficheiro de bloqueio \"%1\" foi deixado por uma cópia do programa que "
                          "já terminou (processo %2) e não pôde ser retirado.")
        .arg(m_path, QString::number(pid));
}

QString InstanceLock::failureText(const QString &lockFile, const QString &folder, bool exists,
                                  bool isFolder, bool writable)
{
    const QString start =
        QStringLiteral("Não foi possível criar o ficheiro de bloqueio \"%1\": ").arg(lockFile);
    if (!exists || !isFolder)
        return start
            + QStringLiteral("a pasta do programa \"%1\" não existe. Instale o programa numa "
                             "pasta que exista e inicie-o a partir dela.")
                  .arg(folder);
    if (!writable)
        return start
            + QStringLiteral("a pasta do programa \"%1\" não permite escrita (por exemplo, uma "
                             "pasta só de leitura). Dê ao utilizador que inicia o programa "
                             "permissão de escrita nessa pasta, onde o programa guarda também a "
                             "sua configuração.")
                  .arg(folder);
    return start
        + QStringLiteral("verifique o espaço livre e as permissões da pasta do programa \"%1\".")
              .arg(folder);
}

} // namespace platform
