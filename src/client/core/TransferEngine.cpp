/*
 * Holds the engine's one FTP session and its one transfer thread, and turns FTP failures into log
 * lines, status text and a recorded communication state. ftp() creates the session on first use
 * and attaches its list and progress handlers; CloseFtpSession drops it, so the next ftp() call
 * builds a new one with its handlers. onTransferThread runs work on a pool capped at one thread,
 * so transfers run one at a time in the order they were started.
 */
#include "TransferEngine.h"

#include "CommunicationState.h"
#include "CycleSettings.h"
#include "CycleText.h"
#include "PollList.h"
#include "TransferPackage.h"
#include "platform/ado/Transaction.h"
#include "platform/ftp/FtpSession.h"
#include "runtime/Services.h"
#include "util/ProgramGlobals.h"

#include <QThreadPool>
#include <future>
#include <memory>

TransferEngine::TransferEngine() = default;

TransferEngine::~TransferEngine() = default;

platform::FtpSession &TransferEngine::ftp()
{
    if (!m_ftp) {
        m_ftp = std::make_unique<platform::FtpSession>();
        // Each listed entry is appended and the whole list, not just the entry, is passed to the
        // window's handler.
        m_ftp->setFileListHandler([this](const platform::FtpFileEntry &entry) {
            m_fileList.append({entry.fileName, entry.fileLength});
            if (m_onFileList)
                m_onFileList(m_fileList);
        });
        m_ftp->setProgressHandler([](qint64 bytesCopied, qint64 fileLength) {
            rt::notifier().progress(bytesCopied, fileLength);
        });
    }
    return *m_ftp;
}

template<typename Result>
std::future<Result> TransferEngine::onTransferThread(std::function<Result()> work)
{
    // One thread serves every transfer: starting one for each cost more than the transfer.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    if (!m_transferThread) {
        m_transferThread = std::make_unique<QThreadPool>();
        m_transferThread->setMaxThreadCount(1);
    }
    m_transferThread->start([task] { (*task)(); });
    return result;
}

// The template is defined in this file, so only these two result types can be used from elsewhere.
template std::future<int> TransferEngine::onTransferThread(std::function<int()>);
template std::future<TransferEngine::FetchResult>
    TransferEngine::onTransferThread(std::function<FetchResult()>);

void TransferEngine::prepareSession()
{
    const CycleSettings g = CycleSettings::Current();
    platform::FtpSession &sessao = ftp();
    sessao.reset();
    sessao.setUserName(g.FtpUser);
    sessao.setHostName(g.FtpHost);
    sessao.setPassword(g.FtpPassword);
    // A package is checked whole by its zip's checksums when it is read.
    sessao.setSizeBeforeDownload(false);
}

void TransferEngine::logFtpFailure(const QString &linha)
{
    CycleText::LogFailure(linha);
    // The system's own line says what failed; the next one says why.
    CycleText::LogFailure(ftp().failureCause());
}

void TransferEngine::connectionFailed(const QString &status)
{
    // The cause is taken before the disconnect, so the logged line is the one the session held
    // when the connection failed.
    const QString causa = ftp().failureCause();
    ftp().disconnect();
    rt::notifier().statusText(status);
    CycleText::LogFailure(QStringLiteral("Não Foi Estabelecida Ligação com o Site de FTP!"));
    CycleText::LogFailure(causa);
    RecordCommunicationState(true, QStringLiteral("Erro de Ligação FTP ") + CycleText::Agora());
}

bool TransferEngine::enterFolder(const QString &pasta)
{
    if (ftp().changeDirectory(pasta) == 0)
        return true;
    const QString linha = QStringLiteral("Não Foi Possível Aceder à Pasta ") + pasta
        + QStringLiteral(" no Site de FTP!");
    logFtpFailure(linha);
    RecordCommunicationState(true, linha + u' ' + CycleText::Agora());
    ftp().disconnect();
    return false;
}

void TransferEngine::CloseFtpSession()
{
    // The session is disconnected only when it is connected, but it is dropped either way.
    if (m_ftp && m_ftp->isConnected())
        m_ftp->disconnect();
    m_ftp.reset();
}

bool TransferEngine::PendingFilesExist()
{
    // The global qualifier calls the free function of that name rather than this member.
    return ::PendingFilesExist();
}
