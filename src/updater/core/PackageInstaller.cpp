#include "updater/core/PackageInstaller.h"

#include "platform/ipc/CloseChannel.h"
#include "platform/process/modProcess.h"
#include "platform/zip/ZipArchive.h"
#include "runtime/Services.h"
#include "updater/core/MainMod.h"
#include "updater/core/PackageSignature.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <filesystem>
#include <system_error>

namespace rastel {

namespace {

// What the packages of one update may unpack to, all together.
constexpr qint64 kMaxInstallSize = qint64(1024) * 1024 * 1024;
// Room left free beside the staged files.
constexpr qint64 kFreeSpaceMargin = qint64(16) * 1024 * 1024;
constexpr int kFailureColour = 255;

bool moveFile(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(),
                            QFile::encodeName(to).toStdString(), ec);
    return !ec;
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void log(const QString &text, int colour = 0)
{
    rt::notifier().logLine(text, colour);
}

} // namespace

PackageInstaller::PackageInstaller(Setup setup, BalloonHandler balloon)
    : m_setup(std::move(setup))
    , m_balloon(std::move(balloon))
{
}

QString PackageInstaller::installPath(const QString &file) const
{
    return QDir(m_setup.PastaInstalacao).filePath(file);
}

PackageInstaller::Outcome PackageInstaller::run(const QString &downloadFolder,
                                                const QStringList &packages)
{
    const QString &programName = m_setup.NomePrograma;
    QString why;
    // The staging folder lies beside the program, so that each file moves in by a rename.
    QTemporaryDir staging(installPath(QStringLiteral(".rastel-novo-XXXXXX")));
    QStringList files;
    if (!check(downloadFolder, packages, &why) || !staging.isValid()
        || !stage(downloadFolder, packages, staging.path(), &files, &why)) {
        if (why.isEmpty())
            why = QStringLiteral("não foi possível escrever na pasta %1")
                      .arg(m_setup.PastaInstalacao);
        failure(why, false);
        return Outcome::Refused;
    }

    if (!closeProgram()) {
        const QString text = QStringLiteral("Não foi possível actualizar porque não consegui "
                                            "parar a aplicação (")
            + programName + u')';
        log(text, kFailureColour);
        m_balloon(text, 3, -1);
        return Outcome::NotStopped;
    }

    QTemporaryDir backup(installPath(QStringLiteral(".rastel-anterior-XXXXXX")));
    if (!backup.isValid() || !replace(staging.path(), files, backup.path(), &why)) {
        if (why.isEmpty())
            why = QStringLiteral("não foi possível escrever na pasta %1")
                      .arg(m_setup.PastaInstalacao);
        failure(why, true);
        startProgram();
        return Outcome::Restored;
    }

    m_balloon(QStringLiteral("Instalação em curso a aplicação (") + programName + u')', 1, 1000);
    runTool(files.contains(toolName()));
    startProgram();
    m_balloon(QStringLiteral("Instalação Terminada para a aplicação (") + programName + u')', 1,
              1000);
    return Outcome::Installed;
}

bool PackageInstaller::check(const QString &downloadFolder, const QStringList &packages,
                             QString *why) const
{
    qint64 total = 0;
    for (const QString &package : packages) {
        const QString path = QDir(downloadFolder).filePath(package);
        if (m_setup.PublicKey.isEmpty()) {
            log(QStringLiteral("O pacote %1 não foi verificado: não há chave pública nas "
                               "definições.")
                    .arg(package));
        } else if (!PackageSignature::verify(
                       m_setup.PublicKey, path,
                       QDir(downloadFolder).filePath(PackageSignature::signatureName(package)),
                       why)) {
            return false;
        } else {
            log(QStringLiteral("O pacote %1 tem uma assinatura válida.").arg(package));
        }

        QList<platform::ZipEntryInfo> entries;
        if (!platform::ZipArchive::entries(path, &entries, why))
            return false;
        for (const platform::ZipEntryInfo &entry : entries) {
            // Only plain files, written straight into the program's folder.
            if (entry.link || !IsPlainFileName(entry.name)
                || platform::ZipArchive::entryFileName(entry.name) != entry.name) {
                *why = QStringLiteral("o pacote %1 tem uma entrada recusada: %2")
                           .arg(package, platform::ZipArchive::printableName(entry.name));
                return false;
            }
            total += entry.size;
        }
    }
    const qint64 available = QStorageInfo(m_setup.PastaInstalacao).bytesAvailable();
    if (total > kMaxInstallSize || total + kFreeSpaceMargin > available) {
        *why = QStringLiteral("os pacotes ocupam %1 bytes e a pasta %2 tem %3 bytes livres")
                   .arg(total)
                   .arg(m_setup.PastaInstalacao)
                   .arg(available);
        return false;
    }
    return true;
}

bool PackageInstaller::stage(const QString &downloadFolder, const QStringList &packages,
                             const QString &staging, QStringList *files, QString *why) const
{
    QSet<QString> seen;
    for (const QString &package : packages) {
        const platform::UnzipResult result = platform::ZipArchive::extract(
            QDir(downloadFolder).filePath(package), staging, kMaxInstallSize);
        if (!result.ok) {
            *why = result.error;
            return false;
        }
        for (const QString &path : result.files) {
            const QString name = QFileInfo(path).fileName();
            if (!seen.contains(name))
                files->append(name);
            seen.insert(name);
        }
    }
    return true;
}

bool PackageInstaller::closeProgram() const
{
    bool asked = false;
    QDeadlineTimer closing;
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

bool PackageInstaller::replace(const QString &staging, const QStringList &files,
                               const QString &backup, QString *why) const
{
    QStringList placed;
    QStringList kept;
    const auto restore = [&] {
        for (auto it = placed.crbegin(); it != placed.crend(); ++it)
            QFile::remove(installPath(*it));
        for (auto it = kept.crbegin(); it != kept.crend(); ++it)
            moveFile(QDir(backup).filePath(*it), installPath(*it));
    };
    for (const QString &file : files) {
        const QString target = installPath(file);
        const QString staged = QDir(staging).filePath(file);
        QFile::Permissions permissions = QFile::permissions(staged);
        if (exists(target)) {
            const QFileInfo old(target);
            if (old.isDir() && !old.isSymLink()) {
                *why = QStringLiteral("%1 é uma pasta").arg(target);
                restore();
                return false;
            }
            // A replaced file keeps the modes it had (a settings file stays private).
            if (!old.isSymLink())
                permissions = old.permissions();
            if (!moveFile(target, QDir(backup).filePath(file))) {
                *why = QStringLiteral("não foi possível pôr de parte %1").arg(target);
                restore();
                return false;
            }
            kept.append(file);
        }
        if (!moveFile(staged, target)) {
            *why = QStringLiteral("não foi possível escrever %1").arg(target);
            restore();
            return false;
        }
        placed.append(file);
        // Archives made elsewhere carry no modes: the program and the tool must run.
        if (file == m_setup.NomePrograma || file == toolName()) {
            permissions |= QFile::ExeOwner | QFile::ExeUser;
            if (permissions & QFile::ReadGroup)
                permissions |= QFile::ExeGroup;
            if (permissions & QFile::ReadOther)
                permissions |= QFile::ExeOther;
        }
        QFile::setPermissions(target, permissions);
    }
    return true;
}

void PackageInstaller::runTool(bool broughtByPackage) const
{
    if (!broughtByPackage) {
        log(QStringLiteral("Nenhum pacote trouxe a ferramenta %1: a instalação segue sem ela.")
                .arg(toolName()));
        return;
    }
    log(QStringLiteral("A executar a ferramenta %1.").arg(toolName()));
    ShellExecuteAndWait(installPath(toolName()), true, QString());
    log(QStringLiteral("A ferramenta %1 terminou.").arg(toolName()));
}

void PackageInstaller::startProgram() const
{
    log(QStringLiteral("A iniciar %1.").arg(installPath(m_setup.NomePrograma)));
    ShellExecuteAndWait(installPath(m_setup.NomePrograma), false, m_setup.ParametrosArranque);
}

void PackageInstaller::failure(const QString &why, bool restored) const
{
    QString text = QStringLiteral("Não foi possível actualizar a aplicação (%1): %2.")
                       .arg(m_setup.NomePrograma, why);
    if (restored)
        text += QStringLiteral(" A versão anterior foi reposta.");
    log(text, kFailureColour);
    m_balloon(text, 3, -1);
}

} // namespace rastel
