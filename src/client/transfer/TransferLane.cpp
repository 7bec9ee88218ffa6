/*
 * Runs the FTP transfers of both cycles on one worker thread, strictly in the order they were
 * started, while the cycle's thread keeps issuing its own commands through session(). Every
 * command issued that way first waits for all queued transfers, so the session is never used by
 * two threads at once. start() queues each transfer's future beside its package, and finish()
 * hands them back in the same order. abandon() drains the queue and waits for the thread, so
 * nothing is still running when the lane or its session goes.
 */
#include "TransferLane.h"

#include "TransferLimits.h"
#include "TransferPackage.h"
#include "client/core/CommunicationState.h"
#include "client/core/CycleContext.h"
#include "client/core/CycleText.h"
#include "platform/ftp/CappedSink.h"
#include "platform/ftp/FtpSession.h"
#include "runtime/Services.h"

#include <QFile>
#include <QThreadPool>
#include <algorithm>
#include <utility>

namespace dravik {

namespace {

// A plain file in the package's private folder: a cut-short download fails to unpack, and the
// package removes its files, so it needs no safe write. The listed size moves the progress
// bar, as the download itself asks for none.
TransferLane::Result download(platform::FtpSession &session, const QString &path,
                              const QString &name, qint64 listedSize)
{
    // WriteOnly truncates any file already at the package's path.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return TransferLane::Result::failure(file.errorString());
    // The sink stops accepting bytes past the bound, so a file swapped for a larger one on the
    // server is cut off instead of filling the disk.
    platform::CappedSink sink(file, TransferLane::downloadBound(listedSize));
    TransferLane::Result result;
    const int code = session.getFile(sink, name, listedSize);
    result.bytes = sink.written();
    // Passing the cap is checked before the session's code, so an oversized download reports
    // tooLarge even when the session also returned an error.
    if (sink.passedCap()) {
        result.tooLarge = true;
        result.cause =
            QStringLiteral("mais de %1 bytes").arg(TransferLane::downloadBound(listedSize));
        result.connectionLost = !session.isConnected();
        return result;
    }
    if (code != 0) {
        result.cause = session.failureCause();
        result.connectionLost = !session.isConnected();
        // Only the deadline code marks the transfer as too slow. Every other nonzero code is a
        // plain failure.
        result.tooSlow = code == platform::FtpSession::PastDeadline;
        return result;
    }
    // Unflushed bytes could leave a short file on disk that still looked complete by its count.
    if (!file.flush()) {
        result.cause = file.errorString();
        return result;
    }
    // For example, a file listed at 1000 bytes that brought 900 fails here. A listing without a
    // size (0) skips this check.
    if (listedSize > 0 && result.bytes != listedSize) {
        result.cause = QStringLiteral("O ficheiro mudou no servidor depois da listagem — vieram %1 "
                                      "bytes dos %2 listados")
                           .arg(QString::number(result.bytes), QString::number(listedSize));
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

qint64 TransferLane::downloadBound(qint64 listedSize)
{
    // A listed size of 0 gives kMaximumSize. A listed size above the maximum is clamped to
    // kMaximumSize, and a smaller one is used as is.
    return listedSize > 0 ? std::min(listedSize, TransferLimits::kMaximumSize)
                          : TransferLimits::kMaximumSize;
}

TransferLane::TransferLane() = default;

TransferLane::~TransferLane()
{
    abandon();
}

platform::FtpSession &TransferLane::ftp()
{
    // The session is created on first use and its two handlers are registered once. After close()
    // drops it, the next call creates a fresh one.
    if (!m_ftp) {
        m_ftp = std::make_unique<platform::FtpSession>();
        m_ftp->setFileListHandler([this](const platform::FtpFileEntry &entry) {
            // This runs as the session lists, on the thread that called listFiles, so the mirror
            // sees each entry as it arrives.
            m_fileList.append({entry.fileName, entry.fileLength, entry.modified});
            if (m_onFileList)
                m_onFileList(m_fileList);
        });
        m_ftp->setProgressHandler([](qint64 bytesCopied, qint64 fileLength) {
            rt::notifier().progress(bytesCopied, fileLength);
        });
    }
    return *m_ftp;
}

void TransferLane::waitForTransfer() const
{
    // Waits on every queued transfer, not only the first, because any of them may be using the
    // session.
    for (const Transfer &t : m_transfers)
        if (t.result.valid())
            t.result.wait();
}

platform::FtpSession &TransferLane::session()
{
    waitForTransfer();
    return ftp();
}

void TransferLane::prepare(const CycleContext &context)
{
    const CycleSettings &g = context.settings();
    platform::FtpSession &sessao = session();
    // Reset first, so nothing from the previous job's account survives into this one.
    sessao.reset();
    sessao.setUserName(g.FtpUser);
    sessao.setHostName(g.FtpHost);
    sessao.setPassword(g.FtpPassword);
    sessao.setPace(g.FtpPace);
    // A package is checked whole by its zip's checksums when it is read.
    sessao.setSizeBeforeDownload(false);
}

void TransferLane::close()
{
    abandon();
    if (m_ftp && m_ftp->isConnected())
        m_ftp->disconnect();
    // Dropping the session even when it was not connected means the next ftp() starts from a new
    // one.
    m_ftp.reset();
}

void TransferLane::logFailure(const QString &failureLine)
{
    CycleText::LogFailure(failureLine);
    // The system's own line says what failed; the next one says why.
    CycleText::LogFailure(session().failureCause());
}

void TransferLane::connectionFailed(CycleContext &context, const QString &status)
{
    // The cause is read before disconnecting, so the cause logged and recorded is the one the
    // failed connection left.
    const QString causeText = session().failureCause();
    session().disconnect();
    rt::notifier().statusText(status);
    CycleText::LogFailure(QStringLiteral("Não Foi Estabelecida Ligação com o Site de FTP!"));
    CycleText::LogFailure(causeText);
    RecordCommunicationState(
        context, true, QStringLiteral("Erro de Ligação FTP ") + CycleText::Agora(), causeText);
}

bool TransferLane::enterFolder(CycleContext &context, const QString &folder)
{
    // A zero return means the folder was entered.
    if (session().changeDirectory(folder) == 0)
        return true;
    const QString failureLine = QStringLiteral("Não Foi Possível Aceder à Pasta ") + folder
        + QStringLiteral(" no Site de FTP!");
    logFailure(failureLine);
    RecordCommunicationState(context, true, failureLine + u' ' + CycleText::Agora(),
                             session().failureCause());
    // The disconnect comes after the cause is recorded, so it cannot replace the cause in the
    // state record.
    session().disconnect();
    return false;
}

int TransferLane::listFiles(const QString &mask)
{
    platform::FtpSession &sessao = session();
    m_fileList.clear();
    // Calling the handler with the emptied list lets a mirror clear itself before the first entry
    // arrives.
    if (m_onFileList)
        m_onFileList(m_fileList);
    return sessao.listFiles(mask);
}

void TransferLane::start(std::unique_ptr<TransferPackage> package, std::function<Result()> work)
{
    // The task sits behind a shared_ptr because packaged_task is move-only and the pool needs a
    // copyable callable.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    // The future is queued before the task starts, so the queue order always matches the run
    // order.
    m_transfers.push_back(Transfer {std::move(package), task->get_future()});
    if (!m_thread) {
        m_thread = std::make_unique<QThreadPool>();
        // A single thread makes the transfers run one after another in start order.
        m_thread->setMaxThreadCount(1);
    }
    // The handler is copied when the transfer starts, so setting a new one later affects only
    // transfers started after that.
    m_thread->start([task, ended = m_onTransferEnded] {
        (*task)();
        if (ended)
            ended();
    });
}

void TransferLane::startUpload(std::unique_ptr<TransferPackage> package, bool namesAbsent)
{
    const QString localPath = package->PackagePath();
    const QString hiddenName = package->Name().HiddenName();
    const QString finalName = package->Name().Name();
    start(std::move(package),
          [session = &ftp(), localPath, hiddenName, finalName, namesAbsent]() -> Result {
              if (session->uploadAs(localPath, hiddenName, finalName, namesAbsent) == 0)
                  return Result::success();
              return Result::failure(session->failureCause(), !session->isConnected());
          });
}

void TransferLane::startDownload(std::unique_ptr<TransferPackage> package, qint64 listedSize)
{
    const QString path = package->PackagePath();
    const QString name = package->Name().Name();
    start(std::move(package), [session = &ftp(), path, name, listedSize] {
        return download(*session, path, name, listedSize);
    });
}

QString TransferLane::inFlight() const
{
    return m_transfers.empty() ? QString() : m_transfers.front().package->Name().Name();
}

bool TransferLane::transferEnded() const
{
    // valid() is checked first, and wait_for with zero only polls, so this call never blocks.
    return !m_transfers.empty() && m_transfers.front().result.valid()
        && m_transfers.front().result.wait_for(std::chrono::seconds(0))
        == std::future_status::ready;
}

void TransferLane::abandon()
{
    // Each finish() blocks until its transfer ends, and the loop stops once the queue is empty.
    while (finish()) { }
    // A transfer's result is ready before its ended handler runs.
    if (m_thread)
        m_thread->waitForDone();
}

std::optional<TransferLane::Done> TransferLane::finish()
{
    if (m_transfers.empty())
        return std::nullopt;
    // The transfer is removed from the queue before its result is read, so a throwing result
    // cannot leave it queued.
    Transfer transfer = std::move(m_transfers.front());
    m_transfers.pop_front();
    Done done {std::move(transfer.package), {}};
    try {
        // get() rethrows whatever the work threw. The exception becomes a failure with
        // connectionLost left false.
        done.result = transfer.result.get();
    } catch (const std::exception &e) {
        done.result = Result::failure(QString::fromUtf8(e.what()));
    }
    return done;
}

} // namespace dravik
