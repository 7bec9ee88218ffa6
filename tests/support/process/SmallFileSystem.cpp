/*
 * Runs a program inside a fresh user and mount namespace, with a size-limited tmpfs mounted over
 * one folder. available probes whether this machine allows an unprivileged tmpfs mount. start
 * repeats that probe, sizes the tmpfs as the folder's footprint plus the requested KiB, and
 * launches unshare with the embedded script. Because the script execs the program, the QProcess
 * pid is the program itself. seenFromOutside then reaches its private mount through /proc.
 */
#include "support/process/SmallFileSystem.h"

#include <QDirIterator>
#include <QFileInfo>
#include <csignal>
#include <sys/prctl.h>

namespace testing_support {

namespace {

// Copies the folder aside, mounts the tmpfs over it, copies the files back, fills it when
// asked, and becomes the program (same process, so /proc/<pid>/root sees the mount).
const char *const kScript = R"(set -e
folder="$1"; size="$2"; filler="$3"; shift 3
aside=$(mktemp -d)
cp -a "$folder/." "$aside/"
mount -t tmpfs -o "size=${size}k" tmpfs "$folder"
cp -a "$aside/." "$folder/"
rm -rf "$aside"
if [ -n "$filler" ]; then
  dd if=/dev/zero of="$folder/$filler" bs=4096 2>/dev/null || true
fi
exec "$@"
)";

} // namespace

qint64 SmallFileSystem::footprintKiB(const QString &folder)
{
    // Each file counts its size plus one page. Files of 100 and 5000 bytes give 13292 bytes.
    // Integer division gives 12 KiB, and adding 1 rounds up to 13; an empty folder still gives 1.
    constexpr qint64 kPage = 4096; // what every file takes at least
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size() + kPage;
    }
    return bytes / 1024 + 1;
}

bool SmallFileSystem::available(QString *why)
{
    QProcess probe;
    // -U makes a user namespace, -r maps the caller to root in it, and -m makes a private mount
    // namespace. A 64 KiB tmpfs over /mnt succeeding within 20 s means start can work.
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=64k tmpfs /mnt")});
    if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit
        && probe.exitCode() == 0)
        return true;
    *why = QStringLiteral("this machine makes no tmpfs in a user namespace (unshare -Urm): %1")
               .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
    return false;
}

bool SmallFileSystem::start(QProcess &process, const QString &folder, qint64 sizeKiB,
                            const QString &filler, const QString &program,
                            const QStringList &arguments, QString *why)
{
    if (!available(why))
        return false;
    process.setProgram(QStringLiteral("unshare"));
    // After the script, "sh" becomes $0, then folder, size, filler and program are $1 to $4. The
    // script shifts three, so "$@" is the program and its arguments. An empty filler is still
    // passed to keep the positions.
    process.setArguments(
        QStringList {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QString::fromUtf8(kScript), QStringLiteral("sh"), folder,
                     QString::number(footprintKiB(folder) + sizeKiB), filler, program}
        + arguments);
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start();
    if (process.waitForStarted(10000))
        return true;
    *why = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
    return false;
}

QString SmallFileSystem::seenFromOutside(const QProcess &process, const QString &path)
{
    // Pid 1234 and "/tmp/x" give "/proc/1234/root/tmp/x". path must start with "/".
    return QStringLiteral("/proc/%1/root%2").arg(process.processId()).arg(path);
}

} // namespace testing_support
