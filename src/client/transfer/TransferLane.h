#pragma once

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class QThreadPool;
namespace platform {
class FtpSession;
}

namespace dravik {

class CycleContext;
class TransferPackage;

// One entry of the remote file list that the receive cycle fills while it lists a folder.
struct RemoteFile
{
    QString FileName;
    qint64 FileSize = 0;
    QString FileTime = {}; // when it last changed, as the listing wrote it; empty when untold
};

// The FTP session of the transfer cycles and the transfers queued on it. Packages go up or
// come down on the lane's own thread, one after another in the order they were started, while
// the cycle's thread builds the next packages or stores the file before; until its transfer
// ends, a package and the session are the transfer's: session() waits for them all first, and
// so does the lane's end.
class TransferLane
{
public:
    TransferLane();
    ~TransferLane();
    TransferLane(const TransferLane &) = delete;
    TransferLane &operator=(const TransferLane &) = delete;

    // The session for the cycle's own commands, once no transfer is in flight.
    platform::FtpSession &session();
    // Resets the session and gives it the transfer account of the job.
    void prepare(const CycleContext &context);
    // Disconnects the session when it is connected and drops it.
    void close();

    // An FTP failure: the system's line, then the cause the session gives.
    void logFailure(const QString &failureLine);
    // The session could not connect: said in the log, the status line and the state record.
    void connectionFailed(CycleContext &context, const QString &status);
    // Changes to the transfer folder; a folder that cannot be reached is a failure of the
    // cycle, so that nothing goes to or comes from another folder.
    bool enterFolder(CycleContext &context, const QString &folder);

    // The remote file list of the last listing, filled as the session lists.
    const QList<RemoteFile> &fileList() const { return m_fileList; }
    using FileListHandler = std::function<void(const QList<RemoteFile> &list)>;
    // Called on the cycle's thread after the list is emptied and after each entry is added.
    void setFileListHandler(FileListHandler handler) { m_onFileList = std::move(handler); }
    // Fills the file list from a listing of the current folder: the session's result.
    int listFiles(const QString &mask);

    // A transfer's result: ok, or why not.
    struct Result
    {
        bool ok = false;
        QString cause;
        // The session lost its connection: the transfers queued after this one fail as well.
        bool connectionLost = false;
        // The transfer fell behind its pace and was given up (the connection with it).
        bool tooSlow = false;
        // A download: the bytes that came down, and whether it was stopped for passing its
        // bound (the listed size, or the largest package any sender makes).
        qint64 bytes = 0;
        bool tooLarge = false;

        static Result success()
        {
            Result r;
            r.ok = true;
            return r;
        }
        static Result failure(QString why, bool lost = false)
        {
            Result r;
            r.cause = std::move(why);
            r.connectionLost = lost;
            return r;
        }
    };
    // The transfer that ended, with its package.
    struct Done
    {
        std::unique_ptr<TransferPackage> package;
        Result result;
    };
    // Starts uploading the package under its hidden name, renamed to its own once complete,
    // after the transfers already started; namesAbsent: neither name is on the server, so
    // nothing is removed or checked first.
    void startUpload(std::unique_ptr<TransferPackage> package, bool namesAbsent);
    // Starts downloading the listed file into its package. listedSize: the size the listing
    // gave, 0 when it gave none. A download stops as soon as it passes that size (or, without
    // one, the largest package a sender makes): a file swapped on the server never comes down
    // whole. One that ends short of the listed size is a failure: the file changed meanwhile.
    void startDownload(std::unique_ptr<TransferPackage> package, qint64 listedSize);
    // The most a download of a file listed with this size may bring.
    static qint64 downloadBound(qint64 listedSize);
    // The name of the first package in flight; empty when none is.
    QString inFlight() const;
    // How many transfers were started and not yet taken by finish().
    qsizetype transfersStarted() const { return qsizetype(m_transfers.size()); }
    // True when a transfer is in flight and the first has ended: finish() takes it without
    // waiting.
    bool transferEnded() const;
    // Called on the lane's thread each time a transfer ends, so that a thread waiting on
    // something else as well learns of it.
    void setTransferEndedHandler(std::function<void()> handler)
    {
        m_onTransferEnded = std::move(handler);
    }
    // Waits for the first transfer in flight and hands it over; none when nothing was in
    // flight.
    std::optional<Done> finish();
    // Waits for the transfers in flight, if any, and drops them; the ended handler of the last
    // has returned as well.
    void abandon();

private:
    struct Transfer
    {
        std::unique_ptr<TransferPackage> package;
        std::future<Result> result;
    };
    platform::FtpSession &ftp();
    void start(std::unique_ptr<TransferPackage> package, std::function<Result()> work);
    void waitForTransfer() const;

    std::unique_ptr<platform::FtpSession> m_ftp;
    QList<RemoteFile> m_fileList;
    FileListHandler m_onFileList;
    std::function<void()> m_onTransferEnded;
    // One thread serves every transfer: starting one for each cost more than the transfer.
    std::unique_ptr<QThreadPool> m_thread;
    std::deque<Transfer> m_transfers;
};

} // namespace dravik
