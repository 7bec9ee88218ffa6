/*
 * Runs a routine of this same test executable as user and group 65534, in a temporary folder owned
 * by that user. possible checks that the process is root and that every folder on the executable's
 * path is searchable by others. The constructor makes the folder and hands it over; giveToChild
 * does the same for files the test adds under it. run builds the child's environment, then drops
 * groups, gid and uid in the child before exec. It returns the exit code, with -1 for a timeout, a
 * failed start or a crash.
 */
#include "UnprivilegedChild.h"

#include "support/TestChild.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <csignal>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

UnprivilegedChild::UnprivilegedChild()
{
    // The folder QTemporaryDir made for this object is handed to the child's user; a failed lchown
    // is ignored here.
    giveToChild(m_dir.path());
}

UnprivilegedChild::~UnprivilegedChild() = default;

bool UnprivilegedChild::possible(QString *why)
{
    // Only an effective uid of 0 may call setgid and setuid for another user.
    if (::geteuid() != 0) {
        *why = QStringLiteral("the tests do not run as root: no child can be started as another "
                              "user");
        return false;
    }
    // The user must reach this executable: every folder above it searchable by others.
    QString path = QCoreApplication::applicationFilePath();
    for (; !path.isEmpty() && path != QStringLiteral("/");
         path = path.left(std::max<qsizetype>(1, path.lastIndexOf(u'/')))) {
        struct stat st = {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
            *why = QStringLiteral("%1 is closed to other users: this test executable cannot be "
                                  "started as another user")
                       .arg(path);
            return false;
        }
    }
    return true;
}

QString UnprivilegedChild::folder() const
{
    return m_dir.path();
}

bool UnprivilegedChild::giveToChild(const QString &path) const
{
    // lchown changes a symbolic link itself, never its target.
    return ::lchown(QFile::encodeName(path).constData(), kUser, kGroup) == 0;
}

int UnprivilegedChild::run(const char *routine, const QMap<QString, QString> &variables,
                           QString *output)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Temporary files and anything written under HOME land in the folder the child's user owns.
    environment.insert(QStringLiteral("TMPDIR"), folder());
    environment.insert(QStringLiteral("HOME"), folder());
    environment.insert(QStringLiteral("DRAVIK_CHILD_FOLDER"), folder());
    // Root's runtime folder is no other user's.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The given variables go in last, so they may override TMPDIR, HOME or the folder variable.
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(folder());
    // Merging stdout and stderr lets a single readAll return both, in the order they were written.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([] {
        // Groups first, the user last: after it nothing more can be dropped.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0)
            ::_exit(125);
        // A change of user clears the parent-death signal: set after it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    child.start(QCoreApplication::applicationFilePath(), childArguments(routine));
    // If the child never starts, the two-minute wait is skipped by short-circuit.
    const bool ended = child.waitForStarted(10000) && child.waitForFinished(120000);
    *output = QString::fromLocal8Bit(child.readAll());
    // Output is read before the kill, so it holds what a timed-out child wrote so far.
    // waitForFinished then collects the killed child.
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    // A crash gives -1. A failure to drop privileges in the modifier shows up as exit code 125.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace testing_support
