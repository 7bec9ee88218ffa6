#include "WorkFolder.h"

#include "FolderHash.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Inside each work folder; locked by the run that made the folder.
constexpr char kHolderName[] = ".in-use";
constexpr int kRandomLength = 6; // "XXXXXX"

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// True when no process holds the folder's lock file (or the folder has none: its run died
// before making it). Only the runs of one program folder look, one at a time under the
// program's instance lock.
bool abandoned(const QString &folder)
{
    const QByteArray holder = QFile::encodeName(folder + u'/' + QLatin1String(kHolderName));
    const int fd = ::open(holder.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// A real folder of this user: another user's folder of the same name is none of ours.
bool ownFolder(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::getuid();
}

} // namespace

WorkFolder::WorkFolder(const QString &programName, const QString &programFolder,
                       const QString &temporaryFolder)
{
    QByteArray name =
        QFile::encodeName(temporaryFolder + u'/' + namePrefix(programName, programFolder)
                          + QString(kRandomLength, u'X'));
    // mkdtemp makes it 0700.
    if (!::mkdtemp(name.data())) {
        m_error = systemError();
        return;
    }
    const QString path = QFile::decodeName(name);
    const QByteArray holder = name + '/' + kHolderName;
    m_holder = ::open(holder.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_holder < 0 || ::flock(m_holder, LOCK_EX | LOCK_NB) != 0) {
        m_error = systemError();
        if (m_holder >= 0)
            ::close(m_holder);
        m_holder = -1;
        QDir(path).removeRecursively();
        return;
    }
    m_path = path;
}

WorkFolder::~WorkFolder()
{
    remove();
}

void WorkFolder::remove()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
    m_path.clear();
    if (m_holder >= 0)
        ::close(m_holder);
    m_holder = -1;
}

QString WorkFolder::namePrefix(const QString &programName, const QString &programFolder)
{
    return programName + u'-' + folderHash(programName, programFolder).left(16) + u'-';
}

int WorkFolder::RemoveLeftovers(const QString &programName, const QString &programFolder,
                                const QString &temporaryFolder)
{
    const QString prefix = namePrefix(programName, programFolder);
    const QDir temporary(temporaryFolder);
    int removed = 0;
    const QStringList names =
        temporary.entryList({prefix + QString(kRandomLength, u'?')},
                            QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = temporary.path() + u'/' + name;
        if (ownFolder(path) && abandoned(path) && QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace platform
