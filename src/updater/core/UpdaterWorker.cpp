#include "updater/core/UpdaterWorker.h"

#include "runtime/Services.h"
#include "updater/core/MainMod.h"
#include "updater/core/PackageSignature.h"
#include "updater/core/UpdateList.h"
#include "updater/core/frmGetFileInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rastel {

namespace {

// Marks the worker busy for the icon animation while a step runs.
class BusyScope
{
public:
    explicit BusyScope(std::atomic<bool> &busy)
        : m_busy(busy)
    {
        m_busy = true;
    }
    ~BusyScope() { m_busy = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    std::atomic<bool> &m_busy;
};

} // namespace

UpdaterWorker::UpdaterWorker(UpdaterSettings account, QString downloadFolder,
                             PackageInstaller::Setup setup, int endDelaySeconds)
    : m_account(std::move(account))
    , m_downloadFolder(std::move(downloadFolder))
    , m_setup(std::move(setup))
    , m_endDelaySeconds(endDelaySeconds)
{
    m_ftp.setHostName(m_account.ServidorActualizacoes);
    m_ftp.setUserName(m_account.UtilizadorActualizacoes);
    m_ftp.setPassword(m_account.PasswordActualizacoes);
    m_ftp.setReplyHandler([this](int code, const QString &text) { emit reply(code, text); });
    m_ftp.setProgressHandler([this](qint64 done, qint64) {
        if (m_inPackage && done != m_lastProgress) {
            m_lastProgress = done;
            emit progress(done);
        }
    });
}

UpdaterWorker::~UpdaterWorker() = default;

void UpdaterWorker::cancel()
{
    m_cancel = true;
    m_ftp.cancel();
}

QString UpdaterWorker::localPath(const QString &name) const
{
    return QDir(m_downloadFolder).filePath(name);
}

void UpdaterWorker::failed(int code, bool wasConnected)
{
    emit error(code, m_ftp.lastErrorText());
    if (wasConnected && !m_ftp.isConnected())
        emit disconnected();
}

void UpdaterWorker::connectAccount()
{
    const BusyScope busy(m_busy);
    int result = m_ftp.connect();
    if (result == platform::FtpSession::Ok)
        result = m_ftp.changeDirectory(m_account.PastaDownloads);
    if (result != platform::FtpSession::Ok) {
        m_ftp.disconnect();
        failed(result, false);
        return;
    }
    emit connected();
}

void UpdaterWorker::fetchList(const QString &NomePrograma, const QString &VersaoInstalada,
                              const QStringList &packages)
{
    const BusyScope busy(m_busy);
    const QString path = localPath(kUpdateListName);
    if (const int result = m_ftp.getFile(path, kUpdateListName);
        result != platform::FtpSession::Ok) {
        failed(result, true);
        return;
    }
    emit checking();
    const UpdateCheck check = CheckUpdateList(path, NomePrograma, VersaoInstalada);
    qint64 total = 0;
    if (check.update) {
        frmGetFileInfo info(m_account);
        for (const QString &package : packages) {
            m_sizes[package] = info.GetFileLen(package);
            total += m_sizes[package];
        }
    }
    emit listChecked(check.update, check.announcement, total);
}

void UpdaterWorker::fetchPackage(const QString &name)
{
    const BusyScope busy(m_busy);
    m_lastProgress = -1;
    m_inPackage = true;
    const QString path = localPath(name);
    const int result = m_ftp.getFile(path, name);
    m_inPackage = false;
    if (result != platform::FtpSession::Ok) {
        // A cancel that came before the transfer started stops it too.
        if (m_cancel.exchange(false))
            emit cancelled();
        else
            failed(result, true);
        return;
    }
    const qint64 received = QFileInfo(path).size();
    const qint64 listed = m_sizes.value(name);
    if (received != listed) {
        QFile::remove(path);
        emit error(kSizeMismatch,
                   QStringLiteral("O pacote %1 chegou com %2 bytes e o servidor indica %3.")
                       .arg(name)
                       .arg(received)
                       .arg(listed));
        return;
    }
    if (!m_setup.PublicKey.isEmpty() && !fetchSignature(name))
        return;
    emit packageReceived(name, received);
}

bool UpdaterWorker::fetchSignature(const QString &name)
{
    const QString signature = PackageSignature::signatureName(name);
    if (m_ftp.getFile(localPath(signature), signature) == platform::FtpSession::Ok)
        return true;
    if (m_cancel.exchange(false)) {
        emit cancelled();
        return false;
    }
    // The install refuses the package; the run goes on to say so.
    rt::notifier().logLine(QStringLiteral("O servidor não tem a assinatura %1: %2")
                               .arg(signature, m_ftp.lastErrorText()),
                           255);
    return true;
}

void UpdaterWorker::install(const QStringList &packages)
{
    {
        const BusyScope busy(m_busy);
        PackageInstaller installer(
            m_setup, [this](const QString &text, std::int16_t iconType, std::int16_t timeout) {
                emit balloon(text, iconType, timeout);
            });
        installer.run(m_downloadFolder, packages);
    }
    DelaySeconds(static_cast<std::int16_t>(m_endDelaySeconds));
    closeConnection();
}

void UpdaterWorker::closeConnection()
{
    m_ftp.disconnect();
    emit disconnected();
}

} // namespace rastel
