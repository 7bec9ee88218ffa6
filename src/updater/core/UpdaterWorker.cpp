#include "UpdaterWorker.h"

#include "MainMod.h"
#include "PackageSignature.h"
#include "UpdateList.h"
#include "runtime/Services.h"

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
    , m_passwordMask(m_account.PasswordActualizacoes)
    , m_downloadFolder(std::move(downloadFolder))
    , m_setup(std::move(setup))
    , m_endDelaySeconds(endDelaySeconds)
{
    m_ftp.setHostName(m_account.ServidorActualizacoes);
    m_ftp.setUserName(m_account.UtilizadorActualizacoes);
    m_ftp.setPassword(m_account.PasswordActualizacoes);
    // A server may echo anything back; the password never reaches the log or a balloon.
    m_ftp.setReplyHandler(
        [this](int code, const QString &text) { emit reply(code, masked(text)); });
    m_ftp.setProgressHandler([this](qint64 done, qint64) {
        if (!m_inPackage)
            return;
        // More than the signed list says can only be something else: stopped at once.
        if (m_expectedSize >= 0 && done > m_expectedSize && !m_tooLong) {
            m_tooLong = true;
            m_ftp.cancel();
        }
        if (done != m_lastProgress) {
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
    return m_downloadFolder + u'/' + name;
}

QString UpdaterWorker::masked(QString text) const
{
    return m_passwordMask.apply(std::move(text));
}

void UpdaterWorker::failed(int code, const QString &what, bool wasConnected)
{
    const QString cause = masked(m_ftp.lastErrorText());
    emit error(code, cause.isEmpty() ? what : what + QStringLiteral(": ") + cause);
    if (wasConnected && !m_ftp.isConnected())
        emit disconnected();
}

void UpdaterWorker::connectAccount()
{
    const BusyScope busy(m_busy);
    int result = m_ftp.connect();
    QString what = QStringLiteral("Não foi possível ligar ao servidor de actualizações %1")
                       .arg(m_account.ServidorActualizacoes);
    if (result == platform::FtpSession::Ok) {
        result = m_ftp.changeDirectory(m_account.PastaDownloads);
        what = QStringLiteral("A pasta %1 não existe no servidor de actualizações")
                   .arg(m_account.PastaDownloads);
    }
    if (result != platform::FtpSession::Ok) {
        failed(result, what, false);
        m_ftp.disconnect();
        return;
    }
    emit connected();
}

QString UpdaterWorker::transferFailure(const QString &name, const QString &missing) const
{
    // 550: the server has no such file.
    return m_ftp.lastReplyCode() == 550
        ? missing
        : QStringLiteral("A transferência de %1 foi interrompida").arg(name);
}

void UpdaterWorker::fetchList(const QString &NomePrograma, const QString &VersaoInstalada,
                              const QStringList &packages)
{
    const BusyScope busy(m_busy);
    const QString path = localPath(kUpdateListName);
    const QString signature = localPath(kUpdateListSignatureName);
    if (const int result = m_ftp.getFile(path, kUpdateListName);
        result != platform::FtpSession::Ok) {
        failed(result,
               transferFailure(kUpdateListName,
                               QStringLiteral("A lista de actualizações %1 não existe no servidor")
                                   .arg(kUpdateListName)),
               true);
        return;
    }
    if (const int result = m_ftp.getFile(signature, kUpdateListSignatureName);
        result != platform::FtpSession::Ok) {
        QFile::remove(path);
        failed(result,
               transferFailure(kUpdateListSignatureName,
                               QStringLiteral("A lista de actualizações não está assinada: %1 não "
                                              "existe no servidor")
                                   .arg(kUpdateListSignatureName)),
               true);
        return;
    }
    emit checking();
    // Nothing of the list is read before it is known to be the publisher's.
    QString why;
    const bool verified = !m_account.PublicKey.isEmpty()
        && PackageSignature::verify(m_account.PublicKey, path, signature, &why);
    QFile::remove(signature);
    if (!verified) {
        QFile::remove(path);
        emit error(kNotVerified,
                   m_account.PublicKey.isEmpty()
                       ? QStringLiteral("Não há chave pública para verificar as actualizações")
                       : QStringLiteral("A lista de actualizações não foi assinada pelo "
                                        "editor: %1")
                             .arg(why));
        return;
    }
    rt::notifier().logLine(QStringLiteral("A lista de actualizações tem uma assinatura válida."),
                           0);
    const UpdateCheck check = CheckUpdateList(path, NomePrograma, VersaoInstalada);
    if (!check.refusal.isEmpty()) {
        emit error(kVersionForm, check.refusal);
        return;
    }
    qint64 total = 0;
    m_listed.clear();
    if (check.update) {
        for (const QString &package : packages) {
            const UpdatePackage *listed = check.entry.package(package);
            if (!listed) {
                emit error(kNotVerified,
                           QStringLiteral("O pacote %1 não consta da lista de actualizações "
                                          "assinada para a versão %2")
                               .arg(package, check.entry.filever));
                return;
            }
            m_listed.insert(package, *listed);
            total += listed->tamanho;
        }
    }
    emit listChecked(check.update, check.announcement, total);
}

void UpdaterWorker::fetchPackage(const QString &name)
{
    const BusyScope busy(m_busy);
    m_lastProgress = -1;
    m_expectedSize = m_listed.value(name).tamanho;
    m_tooLong = false;
    m_inPackage = true;
    const QString path = localPath(name);
    const int result = m_ftp.getFile(path, name);
    m_inPackage = false;
    if (m_tooLong) {
        QFile::remove(path);
        m_cancel = false;
        emit error(kSizeMismatch,
                   QStringLiteral("O pacote %1 é maior do que os %2 bytes da lista de "
                                  "actualizações assinada")
                       .arg(name)
                       .arg(m_expectedSize));
        return;
    }
    if (result != platform::FtpSession::Ok) {
        // A cancel that came before the transfer started stops it too.
        if (m_cancel.exchange(false))
            emit cancelled();
        else
            failed(result,
                   transferFailure(name,
                                   QStringLiteral("O pacote %1 não existe no servidor").arg(name)),
                   true);
        return;
    }
    const auto listed = m_listed.constFind(name);
    if (listed == m_listed.constEnd() || !PackageInstaller::matchesList(path, *listed)) {
        const qint64 received = QFileInfo(path).size();
        QFile::remove(path);
        emit error(kSizeMismatch,
                   QStringLiteral("O pacote %1 não corresponde à lista de actualizações assinada "
                                  "(chegou com %2 bytes e a lista indica %3)")
                       .arg(name)
                       .arg(received)
                       .arg(listed == m_listed.constEnd() ? -1 : listed->tamanho));
        return;
    }
    emit packageReceived(name, QFileInfo(path).size());
}

void UpdaterWorker::install(const QStringList &packages)
{
    {
        const BusyScope busy(m_busy);
        PackageInstaller::Setup setup = m_setup;
        setup.listed = m_listed;
        PackageInstaller installer(
            setup, [this](const QString &text, std::int16_t iconType, std::int16_t timeout) {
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
