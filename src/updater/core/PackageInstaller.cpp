/*
 * Installs verified update packages into the program folder in a fixed order. check matches each
 * package's size and SHA-256 against the signed list and its contents against the size limit and
 * the free space; stage unpacks the packages into a temporary folder beside the program and plans
 * the new folders and the file modes. closeProgram then asks the program to close and waits for
 * it; replace hands the plan to InstallJournal, which swaps the files in and can undo them.
 * Afterwards the tool runs if a package brought it, and the program is started again. Failures are
 * logged and shown through the balloon handler given at construction.
 */
#include "PackageInstaller.h"

#include "MainMod.h"
#include "PackageArchive.h"
#include "platform/install/InstallJournal.h"
#include "platform/ipc/CloseChannel.h"
#include "platform/process/modProcess.h"
#include "runtime/Services.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace rastel {

namespace {

// What the packages of one update may unpack to, all together.
constexpr qint64 kMaxInstallSize = qint64(1024) * 1024 * 1024;
// Room left free beside the staged files.
constexpr qint64 kFreeSpaceMargin = qint64(16) * 1024 * 1024;
constexpr int kFailureColour = 255;

// This is true for a dangling link as well, which QFileInfo::exists reports as missing, so a link
// left at a target still counts as something replaced.
bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void log(const QString &text, int colour = 0)
{
    rt::notifier().logLine(text, colour);
}

QString cannotWrite(const QString &folder)
{
    return QStringLiteral("não foi possível escrever na pasta %1").arg(folder);
}

} // namespace

struct PackageInstaller::Plan
{
    // Folders the install creates, parents first, and the files in the order they go in.
    QStringList newFolders;
    QList<platform::InstallJournal::Entry> entries;
};

PackageInstaller::PackageInstaller(Setup setup, BalloonHandler balloon)
    : m_setup(std::move(setup))
    , m_balloon(std::move(balloon))
{
}

QString PackageInstaller::installPath(const QString &file) const
{
    // Joined by hand: QDir::filePath reads a name starting with ":" as a resource path.
    return m_setup.PastaInstalacao + u'/' + file;
}

bool PackageInstaller::matchesList(const QString &path, const UpdatePackage &listed)
{
    QFile file(path);
    // A size mismatch returns before any hashing; the hex digest, which toHex gives in lowercase,
    // is compared with the listed sha256 exactly as written.
    if (!file.open(QIODevice::ReadOnly) || file.size() != listed.tamanho)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&file) && hash.result().toHex() == listed.sha256;
}

void PackageInstaller::step(int n) const
{
    // afterStep is optional; replace calls it with 0 before the first file, with i + 1 after each
    // file, and with the number of entries + 1 after the commit.
    if (m_setup.afterStep)
        m_setup.afterStep(n);
}

PackageInstaller::Outcome PackageInstaller::run(const QString &downloadFolder,
                                                const QStringList &packages)
{
    const QString &programName = m_setup.NomePrograma;
    QString why;
    // The staging folder lies beside the program, so that each file moves in by a rename.
    QTemporaryDir staging(
        installPath(platform::InstallJournal::stagingPrefix() + QStringLiteral("XXXXXX")));
    QStringList files;
    Plan plan;
    if (!check(downloadFolder, packages, &files, &why) || !staging.isValid()
        || !stage(downloadFolder, packages, staging.path(), files, &plan, &why)) {
        // An empty why falls back to the cannot-write message, which covers a staging folder that
        // could not be made.
        failure(why.isEmpty() ? cannotWrite(m_setup.PastaInstalacao) : why, QString());
        return Outcome::Refused;
    }

    // Nothing in the program folder has been touched yet, so nothing is put back, and the staging
    // folder is still removed on return.
    if (!closeProgram()) {
        const QString text = QStringLiteral("Não foi possível actualizar porque não consegui "
                                            "parar a aplicação (")
            + programName + u')';
        log(text, kFailureColour);
        m_balloon(text, 3, -1);
        return Outcome::NotStopped;
    }

    // From here the journal decides what becomes of both folders, also after a crash.
    staging.setAutoRemove(false);
    QString undone;
    if (!replace(staging.path(), plan, &why, &undone)) {
        failure(why.isEmpty() ? cannotWrite(m_setup.PastaInstalacao) : why, undone);
        // The program is started again whether the journal put everything back or left the rest
        // for the next start.
        startProgram();
        return Outcome::Restored;
    }

    m_balloon(QStringLiteral("Instalação em curso a aplicação (") + programName + u')', 1, 1000);
    // files holds the file paths of every package, so the tool runs only when some package brought
    // it.
    runTool(files.contains(toolName()));
    startProgram();
    m_balloon(QStringLiteral("Instalação Terminada para a aplicação (") + programName + u')', 1,
              1000);
    return Outcome::Installed;
}

bool PackageInstaller::check(const QString &downloadFolder, const QStringList &packages,
                             QStringList *files, QString *why) const
{
    // total runs across all packages, so kMaxInstallSize bounds the update as a whole, not each
    // package on its own.
    qint64 total = 0;
    for (const QString &package : packages) {
        const QString path = downloadFolder + u'/' + package;
        const auto listed = m_setup.listed.constFind(package);
        if (listed == m_setup.listed.constEnd()) {
            *why = QStringLiteral("o pacote %1 não consta da lista de actualizações assinada")
                       .arg(package);
            return false;
        }
        if (!matchesList(path, *listed)) {
            *why = QStringLiteral("o pacote %1 não corresponde à lista de actualizações "
                                  "assinada")
                       .arg(package);
            return false;
        }
        log(QStringLiteral("O pacote %1 corresponde à lista de actualizações assinada.")
                .arg(package));
        if (!PackageArchive::check(path, package, m_setup.protectedPaths, kMaxInstallSize, &total,
                                   files, why))
            return false;
    }
    // Two packages may bring the same file; extract lets the later one overwrite it, and only one
    // entry per path is planned.
    files->removeDuplicates();
    const qint64 available = QStorageInfo(m_setup.PastaInstalacao).bytesAvailable();
    // For example, 100 MiB free leaves 84 MiB for the packages once kFreeSpaceMargin is taken off.
    if (total > available - kFreeSpaceMargin) {
        *why =
            QStringLiteral("os pacotes ocupam %1 bytes e a pasta %2 tem %3 bytes livres")
                .arg(QString::number(total), m_setup.PastaInstalacao, QString::number(available));
        return false;
    }
    return true;
}

bool PackageInstaller::stage(const QString &downloadFolder, const QStringList &packages,
                             const QString &staging, const QStringList &files, Plan *plan,
                             QString *why) const
{
    for (const QString &package : packages) {
        if (!PackageArchive::extract(downloadFolder + u'/' + package, staging, why))
            return false;
    }
    QSet<QString> planned;
    for (const QString &file : files) {
        // Every folder on the way must be a real folder of the program's, or a new one.
        const QStringList parts = file.split(u'/');
        QString folder;
        // For "lib/a/b.txt" the loop checks "lib" and then "lib/a", never the file itself, and
        // plans each missing folder once, parents first.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            folder += (folder.isEmpty() ? QString() : QStringLiteral("/")) + parts[i];
            const QFileInfo info(installPath(folder));
            if (info.isSymLink() || (info.exists() && !info.isDir())) {
                *why = QStringLiteral("%1 não é uma pasta").arg(installPath(folder));
                return false;
            }
            if (!info.exists() && !planned.contains(folder)) {
                planned.insert(folder);
                plan->newFolders.append(folder);
            }
        }
        const QString target = installPath(file);
        const QFileInfo old(target);
        // A real directory cannot be replaced by a file; a link to a directory passes this check
        // and counts as a file being replaced.
        if (old.isDir() && !old.isSymLink()) {
            *why = QStringLiteral("%1 é uma pasta").arg(target);
            return false;
        }
        const bool replacesFile = exists(target);
        // A replaced file keeps the modes it had (a private file stays private); archives
        // made elsewhere carry no modes, and the program and the tool must run.
        const QString staged = staging + u'/' + file;
        QFile::Permissions permissions = QFile::permissions(staged);
        // A link's permissions are those of what it points to, so a link being replaced keeps the
        // staged modes instead.
        if (replacesFile && !old.isSymLink())
            permissions = old.permissions();
        if (file == m_setup.NomePrograma || file == toolName()) {
            permissions |= QFile::ExeOwner | QFile::ExeUser;
            // Execute is given to group and others only where they can already read; for example,
            // rw-r----- becomes rwxr-x---.
            if (permissions & QFile::ReadGroup)
                permissions |= QFile::ExeGroup;
            if (permissions & QFile::ReadOther)
                permissions |= QFile::ExeOther;
        }
        if (!QFile::setPermissions(staged, permissions)) {
            *why = QStringLiteral("não foi possível escrever %1").arg(staged);
            return false;
        }
        plan->entries.append({file, replacesFile});
    }
    // The staged files are whole on disk before any of them replaces an old one.
    QDirIterator folders(staging, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        platform::InstallJournal::sync(folders.next());
    platform::InstallJournal::sync(staging);
    return true;
}

bool PackageInstaller::closeProgram() const
{
    bool asked = false;
    QDeadlineTimer closing;
    // Each attempt after the first waits closePauseMs, and posting the close is tried again on
    // every attempt until it goes through.
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0)
            QThread::msleep(static_cast<unsigned long>(m_setup.closePauseMs));
        // Asked once: a program finishing its current document is not hurried twice.
        if (!asked) {
            asked =
                platform::CloseChannel::postClose(m_setup.CaptionPrograma, m_setup.PastaInstalacao);
            if (asked)
                closing.setRemainingTime(m_setup.closingWaitMs);
        }
        if (!IsProcessRunning(m_setup.NomePrograma, m_setup.PastaInstalacao))
            return true;
        // A program that took the message may still be finishing a document; one that never
        // took it is not waited for beyond the attempts.
        if (attempt + 1 >= m_setup.closeAttempts && (!asked || closing.hasExpired()))
            return false;
    }
}

bool PackageInstaller::replace(const QString &staging, const Plan &plan, QString *why,
                               QString *undone) const
{
    // Until a file is replaced there is nothing to put back.
    *undone = platform::InstallJournal::describeUndo(0, 0, 0);
    // The backup folder lies beside the program as well, so old files can move aside by a rename.
    QTemporaryDir backup(
        installPath(platform::InstallJournal::backupPrefix() + QStringLiteral("XXXXXX")));
    if (!backup.isValid()) {
        *why = cannotWrite(m_setup.PastaInstalacao);
        // The staging folder is removed here by hand, because run turned its auto-removal off
        // before calling.
        QDir(staging).removeRecursively();
        return false;
    }
    // The backup folder is kept past return, since from begin on the journal decides what becomes
    // of it.
    backup.setAutoRemove(false);
    platform::InstallJournal journal(m_setup.PastaInstalacao, staging, backup.path());
    if (!journal.begin(plan.newFolders, plan.entries, why)) {
        journal.clear();
        return false;
    }
    // Left for the next start when an old file could not be put back now.
    const auto undo = [&journal, undone] {
        const bool whole = journal.undo();
        *undone = journal.undone();
        if (!whole)
            *undone += QStringLiteral("; o que falta repor será reposto no próximo arranque");
        for (const QString &line : journal.refused())
            log(line, kFailureColour);
        if (whole)
            journal.clear();
    };
    step(0);
    // Entries go in the planned order; the first failure stops the loop and undoes what went
    // before.
    for (qsizetype i = 0; i < plan.entries.size(); ++i) {
        if (!journal.replace(plan.entries[i], why)) {
            undo();
            return false;
        }
        step(int(i) + 1);
    }
    // Every file is in place by now, but the commit can still fail, and then the files are undone
    // too.
    if (!journal.commit(why)) {
        undo();
        return false;
    }
    step(int(plan.entries.size()) + 1);
    journal.clear();
    return true;
}

void PackageInstaller::runTool(bool broughtByPackage) const
{
    if (!broughtByPackage) {
        log(QStringLiteral("Nenhum pacote trouxe a ferramenta %1: a instalação segue sem ela.")
                .arg(toolName()));
        return;
    }
    // Only a tool that came in a verified package gets here.
    log(QStringLiteral("A executar a ferramenta %1.").arg(toolName()));
    // The tool runs in the program folder, with its output passed through to the updater's own.
    QProcess tool;
    tool.setWorkingDirectory(m_setup.PastaInstalacao);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    // A process group of its own: at the limit, whatever it started ends with it.
    tool.setChildProcessModifier([] { ::setpgid(0, 0); });
    tool.start(installPath(toolName()), QStringList());
    if (!tool.waitForStarted()) {
        log(QStringLiteral("Não foi possível executar a ferramenta %1: %2")
                .arg(toolName(), tool.errorString()),
            kFailureColour);
        return;
    }
    if (!tool.waitForFinished(m_setup.toolTimeLimitMs)) {
        ::kill(-pid_t(tool.processId()), SIGKILL);
        tool.waitForFinished();
        log(QStringLiteral("A ferramenta %1 não terminou em %2 segundos e foi interrompida.")
                .arg(toolName(), QString::number(m_setup.toolTimeLimitMs / 1000)),
            kFailureColour);
        return;
    }
    // A crash or a non-zero exit is only logged; the program is started again either way.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        log(QStringLiteral("A ferramenta %1 falhou (%2).")
                .arg(toolName(),
                     tool.exitStatus() == QProcess::NormalExit
                         ? QStringLiteral("código %1").arg(tool.exitCode())
                         : QStringLiteral("terminou de forma anormal")),
            kFailureColour);
        return;
    }
    log(QStringLiteral("A ferramenta %1 terminou.").arg(toolName()));
}

void PackageInstaller::startProgram() const
{
    log(QStringLiteral("A iniciar %1.").arg(installPath(m_setup.NomePrograma)));
    platform::ShellExecuteAndWait(installPath(m_setup.NomePrograma), false,
                                  m_setup.ParametrosArranque);
}

void PackageInstaller::failure(const QString &why, const QString &undone) const
{
    QString text = QStringLiteral("Não foi possível actualizar a aplicação (%1): %2.")
                       .arg(m_setup.NomePrograma, why);
    if (!undone.isEmpty())
        text += u' ' + undone.at(0).toUpper() + undone.mid(1) + u'.';
    log(text, kFailureColour);
    m_balloon(text, 3, -1);
}

} // namespace rastel
