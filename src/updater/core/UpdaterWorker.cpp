/*
 * Runs the network and install steps of a run on the worker thread, each step under a BusyScope so
 * that the window's icon can read m_busy. connectAccount logs in and enters the download folder.
 * fetchList downloads the update list and its signature under size caps, verifies the signature,
 * checks the list against the program and version, and records in m_listed each requested package
 * with its listed entry. fetchPackage accepts only names in m_listed and checks each file against
 * its entry, and install passes m_listed to PackageInstaller before closing the connection.
 * Results go back only through signals, with the server's texts passed through the password mask;
 * cancel is called directly from the window's thread and acts through an atomic flag and the
 * session's own cancel.
 */
#include "UpdaterWorker.h"

#include "MainMod.h"
#include "PackageSignature.h"
#include "UpdateList.h"
#include "platform/ftp/CappedSink.h"
#include "runtime/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtNumeric>

namespace rastel {

namespace {

// The update list names a few programs and packages; its signature is 64 bytes. A server that
// sends more is not read on.
constexpr qint64 kMaxListSize = qint64(4) * 1024 * 1024;
// Limit on the signature download; fetch stops any file past its cap and reports kTooLarge.
constexpr qint64 kMaxSignatureSize = 4 * 1024;

// Marks the worker busy for the icon animation while a step runs.
class BusyScope
{
public:
    // Clears the flag on every return path of the step it covers.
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
    // The password given here is the same one m_passwordMask was built from.
    m_ftp.setHostName(m_account.ServidorActualizacoes);
    m_ftp.setUserName(m_account.UtilizadorActualizacoes);
    m_ftp.setPassword(m_account.PasswordActualizacoes);
    // A server may echo anything back; the password never reaches the log or a balloon.
    m_ftp.setReplyHandler(
        [this](int code, const QString &text) { emit reply(code, masked(text)); });
    // Progress is reported only during a package download, and a repeated count is dropped.
    m_ftp.setProgressHandler([this](qint64 done, qint64) {
        if (!m_inPackage)
            return;
        if (done != m_lastProgress) {
            m_lastProgress = done;
            emit progress(done);
        }
    });
}

UpdaterWorker::~UpdaterWorker() = default;

// Called from the window's thread. The flag remains after the session cancel, so fetchPackage can
// tell a cancel apart from a failure.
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

// For a local file error, the cause is the text that fetch saved; otherwise it is the session's
// last error, masked. An empty cause leaves what alone. disconnected is emitted only when a
// connection that existed before is now gone.
void UpdaterWorker::failed(int code, const QString &what, bool wasConnected)
{
    const QString cause = code == platform::FtpSession::LocalFileError
        ? m_localFailure
        : masked(m_ftp.lastErrorText());
    emit error(code, cause.isEmpty() ? what : what + QStringLiteral(": ") + cause);
    if (wasConnected && !m_ftp.isConnected())
        emit disconnected();
}

// what is replaced once the connection succeeds, so the message names the step that failed.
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

// CappedSink stops the transfer past cap. When the cap is passed, kTooLarge takes the place of
// whatever the session returned, and the partial file is dropped by cancelWriting.
int UpdaterWorker::fetch(const QString &name, qint64 cap)
{
    // Put in place only once it is whole: until then nothing stands under its name.
    QSaveFile file(localPath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        m_localFailure = QStringLiteral("%1: %2").arg(localPath(name), file.errorString());
        return platform::FtpSession::LocalFileError;
    }
    platform::CappedSink sink(file, cap);
    const int result = m_ftp.getFile(sink, name);
    if (sink.passedCap() || result != platform::FtpSession::Ok) {
        file.cancelWriting();
        return sink.passedCap() ? kTooLarge : result;
    }
    // commit() would put a file in place even when its last buffered bytes could not be
    // written: the flush is checked first.
    if (!file.flush() || !file.commit()) {
        m_localFailure = QStringLiteral("%1: %2").arg(localPath(name), file.errorString());
        file.cancelWriting();
        return platform::FtpSession::LocalFileError;
    }
    return platform::FtpSession::Ok;
}

void UpdaterWorker::fetchList(const QString &NomePrograma, const QString &VersaoInstalada,
                              const QStringList &packages)
{
    const BusyScope busy(m_busy);
    const QString path = localPath(kUpdateListName);
    const QString signature = localPath(kUpdateListSignatureName);
    // Neither is read before both are in: a server that sends more than they can hold is
    // stopped there.
    const struct
    {
        QString name;
        qint64 cap;
        QString missing;
    } files[] = {
        {kUpdateListName, kMaxListSize,
         QStringLiteral("A lista de actualizações %1 não existe no servidor").arg(kUpdateListName)},
        {kUpdateListSignatureName, kMaxSignatureSize,
         QStringLiteral("A lista de actualizações não está assinada: %1 não existe no servidor")
             .arg(kUpdateListSignatureName)},
    };
    // The list comes first and then the signature; any failure removes the list, so no
    // half-checked list stays in the folder.
    for (const auto &file : files) {
        const int result = fetch(file.name, file.cap);
        if (result == platform::FtpSession::Ok)
            continue;
        QFile::remove(path);
        if (result == kTooLarge)
            emit error(kTooLarge,
                       QStringLiteral("O ficheiro %1 do servidor de actualizações passa dos %2 "
                                      "bytes que pode ter: a transferência foi interrompida e "
                                      "nada foi instalado")
                           .arg(file.name, QString::number(file.cap)));
        else
            failed(result, transferFailure(file.name, file.missing), true);
        return;
    }
    // Emitted only once both files are in.
    emit checking();
    // Nothing of the list is read before it is known to be the publisher's.
    QString why;
    // With no key, verify is not called and the list counts as unverified.
    const bool verified = !m_account.PublicKey.isEmpty()
        && PackageSignature::verify(m_account.PublicKey, path, signature, &why);
    // The signature is removed whatever the result; only the list is kept, and only when verified.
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
    // A non-empty refusal stops the check before any package is recorded.
    const UpdateCheck check = CheckUpdateList(path, NomePrograma, VersaoInstalada);
    if (!check.refusal.isEmpty()) {
        emit error(kVersionForm, check.refusal);
        return;
    }
    qint64 total = 0;
    m_listed.clear();
    // With no update, total stays 0 and m_listed stays empty, so fetchPackage refuses every name.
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
            // The listed entry is kept for fetchPackage's cap and matchesList, and for the
            // installer.
            m_listed.insert(package, *listed);
            // Sizes near 2^63 would wrap a plain sum.
            if (qAddOverflow(total, listed->tamanho, &total)) {
                emit error(kNotVerified,
                           QStringLiteral("Os tamanhos dos pacotes da lista de actualizações "
                                          "assinada para a versão %1 não se podem somar: nada "
                                          "foi instalado")
                               .arg(check.entry.filever));
                return;
            }
        }
    }
    emit listChecked(check.update, check.announcement, total);
}

// The listed size is the cap, so a single byte more than the signed list stops the transfer.
void UpdaterWorker::fetchPackage(const QString &name)
{
    const BusyScope busy(m_busy);
    const auto listed = m_listed.constFind(name);
    if (listed == m_listed.constEnd()) {
        emit error(
            kNotVerified,
            QStringLiteral("O pacote %1 não consta da lista de actualizações assinada").arg(name));
        return;
    }
    // −1 lets the first count, 0 included, reach the window.
    m_lastProgress = -1;
    m_inPackage = true;
    // More than the signed list says can only be something else: stopped at once.
    const int result = fetch(name, listed->tamanho);
    m_inPackage = false;
    const QString path = localPath(name);
    if (result == kTooLarge) {
        // Cleared so that a cancel arriving during this oversized transfer is not taken for a
        // cancel of the next one.
        m_cancel = false;
        emit error(kSizeMismatch,
                   QStringLiteral("O pacote %1 é maior do que os %2 bytes da lista de "
                                  "actualizações assinada")
                       .arg(name, QString::number(listed->tamanho)));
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
    // A file that does not match its entry is deleted and reported with its received size and its
    // listed size.
    if (!PackageInstaller::matchesList(path, *listed)) {
        const qint64 received = QFileInfo(path).size();
        QFile::remove(path);
        emit error(kSizeMismatch,
                   QStringLiteral("O pacote %1 não corresponde à lista de actualizações assinada "
                                  "(chegou com %2 bytes e a lista indica %3)")
                       .arg(name, QString::number(received), QString::number(listed->tamanho)));
        return;
    }
    // The size sent is taken from the file on disk, and UpdaterRun adds it to BytesRecebidos.
    emit packageReceived(name, QFileInfo(path).size());
}

void UpdaterWorker::install(const QStringList &packages)
{
    {
        // The scope ends before the delay, so the icon stops turning during the pause.
        const BusyScope busy(m_busy);
        PackageInstaller::Setup setup = m_setup;
        // The installer receives the same signed entries the downloads were checked against.
        setup.listed = m_listed;
        PackageInstaller installer(
            setup, [this](const QString &text, std::int16_t iconType, std::int16_t timeout) {
                emit balloon(text, iconType, timeout);
            });
        installer.run(m_downloadFolder, packages);
    }
    // The pause is followed by closeConnection, whose disconnected signal ends the run in
    // UpdaterRun.
    DelaySeconds(static_cast<std::int16_t>(m_endDelaySeconds));
    closeConnection();
}

void UpdaterWorker::closeConnection()
{
    m_ftp.disconnect();
    // Emitted even when no connection was open, so UpdaterRun's end always arrives.
    emit disconnected();
}

} // namespace rastel
