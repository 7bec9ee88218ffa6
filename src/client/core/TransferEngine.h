#pragma once

#include "SchedulerFlags.h"
#include "TransferCycle.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class QThreadPool;
class TransferPackage;
struct TransferAttachment;
namespace ciphers {
class clsEncripta;
} // namespace ciphers
namespace platform {
class FtpSession;
}
namespace ado {
class Connection;
class Recordset;
class Transaction;
} // namespace ado

// One entry of the remote file list that the receive cycle fills while it lists a folder.
struct RemoteFile
{
    QString FileName;
    qint64 FileSize = 0;
};

// The transfer engine of one site: the send cycle (pending outbox rows packed and uploaded
// to the transfer server) and the receive cycle (the files addressed to the site fetched,
// checked and stored in the inbox), over one FTP session per cycle. It knows no widgets:
// log lines, status texts and progress go through rt::notifier(). All members run on the
// thread that runs the cycles, one cycle at a time.
class TransferEngine final : public TransferCycle
{
public:
    TransferEngine();
    ~TransferEngine() override;
    TransferEngine(const TransferEngine &) = delete;
    TransferEngine &operator=(const TransferEngine &) = delete;

    // The main window's flags: UpdateAvailable is raised when an update notice has been
    // stored; EndRequested, once set, ends a cycle after the document in hand. Until this is
    // called the engine keeps flags of its own.
    void useFlags(SchedulerFlags &flags) { m_flags = &flags; }

    void SendFiles() override;
    void ReceiveFiles() override;
    void CloseFtpSession() override;
    bool PendingFilesExist() override;

    // Takes in one listed transfer file for the poll entry (code, taxpayer number). True when
    // it is dealt with (stored, a duplicate, or a receipt or reply applied) and may be marked
    // fetched on the server; False when it failed and stays there.
    bool ReceiveFile(const QString &name, const QString &code, const QString &contribuinte);

    // The remote file list of the last listing; the main window may mirror it.
    const QList<RemoteFile> &FileList() const { return m_fileList; }
    using FileListHandler = std::function<void(const QList<RemoteFile> &list)>;
    // Called on the cycle's thread after the list is emptied and after each entry is added.
    void setFileListHandler(FileListHandler handler) { m_onFileList = std::move(handler); }

    // Package size limits: up to the first a package is uploaded; up to the second it waits
    // for a later cycle; above it, it is never sent.
    static constexpr qint64 kSendLimit = 5242880;
    static constexpr qint64 kMaximumSize = 20971520;
    // Sent rows are marked, and received documents stored, in groups of at most this many
    // under one commit, or of those that came within this long.
    static constexpr qsizetype kMarkGroup = 32;
    static constexpr qint64 kMarkDelayMs = 500;

private:
    platform::FtpSession &ftp();
    // Resets the session and gives it the transfer account.
    void prepareSession();
    void connectionFailed(const QString &status);
    // An FTP failure: the system's line, then the cause the session gives.
    void logFtpFailure(const QString &linha);
    // Changes to the transfer folder; a folder that cannot be reached is a failure of the
    // cycle, so that nothing goes to or comes from another folder.
    bool enterFolder(const QString &pasta);

    // Send cycle on its open connection: the pending rows, uploaded one by one.
    void sendPending(ado::Connection &conn);
    // A package going up or coming down on the transfer thread, and the result when it is in.
    // The package and the session stay with the transfer until it ends, whatever way the
    // cycle leaves.
    template<typename Result> struct InFlight
    {
        std::unique_ptr<TransferPackage> package;
        std::future<Result> result;

        InFlight() = default;
        InFlight(InFlight &&) noexcept = default;
        InFlight &operator=(InFlight &&) noexcept = default;
        ~InFlight()
        {
            if (result.valid())
                result.wait();
        }
    };
    // A row's package on its way to the server.
    struct Upload : InFlight<int>
    {
        std::int64_t numRegisto = 0;
        std::int32_t attempts = 0;
        bool markAtOnce = false; // a request, reply or notice
    };
    // Send cycle, one row: its package when it is to be uploaded now; a row that is not sent
    // stays pending.
    std::optional<Upload> prepareRow(ado::Connection &conn, std::int64_t numRegisto,
                                     ciphers::clsEncripta &cifra);
    void holdLargePackage(ado::Connection &conn, ado::Recordset &row, std::int64_t numRegisto,
                          const QString &baseName, ciphers::clsEncripta &cifra);
    // Runs work on the transfer thread; the session is not to be used elsewhere until the
    // result is in.
    template<typename Result> std::future<Result> onTransferThread(std::function<Result()> work);
    // Uploads the package on the transfer thread.
    void startUpload(Upload &upload);
    // Waits for the upload in flight, if any: a package that reached its name is queued for
    // marking (sendPending marks a group when it is due), a failure logged.
    void finishUpload(std::optional<Upload> &upload);
    // Marks the uploaded rows waiting for it as sent, in one commit when it can.
    void markSent(ado::Connection &conn);

    // Receive cycle, one poll entry: its listings and the files they bring.
    void receiveEntry(const QString &code, const QString &contribuinte);
    // Fills the file list from a listing of the current folder; a failed listing is a
    // failure of the cycle.
    bool listFolder(const QString &mask);
    void receiveListed(const QString &code, const QString &contribuinte);
    // The listed files one by one, on conn when the site's database is open.
    void receiveEach(ado::Connection *conn, const QString &code, const QString &contribuinte);
    // A download into its package's file: ok, or why not.
    struct FetchResult
    {
        bool ok = false;
        QString cause;
    };
    static FetchResult fetchPackage(platform::FtpSession &session, const QString &path,
                                    const QString &name, qint64 listedSize);
    // A listed file downloading into its package.
    struct Fetch : InFlight<FetchResult>
    {
        QString name;
    };
    Fetch startFetch(const RemoteFile &file);
    // Takes in one listed file inside the store group's transaction on conn, opened when none
    // is; its file is marked fetched when the group commits.
    bool receiveIntoGroup(ado::Connection &conn, const QString &name,
                          const std::function<bool()> &takeInDocument);
    // Commits the store group, then marks its files fetched; a group that cannot be committed
    // leaves them all on the server, for the next cycle.
    void commitStored();
    void markFetched(const QString &name);
    // Takes in a document as one unit of work on conn: a transaction of its own, or a
    // savepoint of the store group's.
    bool storeDocument(ado::Connection &conn, const std::function<bool()> &takeInDocument);
    // Fetches the file, then takes it in.
    bool receivePackage(ado::Connection &conn, const QString &name, const QString &code,
                        const QString &contribuinte);
    // What the inbox holds under a transfer file's name: nothing, the same document (its text,
    // its attachments' names and bytes), or only other documents.
    enum class StoredAs { Nothing, SameDocument, OtherDocument };
    static StoredAs storedAs(ado::Connection &conn, const QString &name, const QString &body,
                             const QList<TransferAttachment> &anexos, ciphers::clsEncripta &cifra,
                             const QString &chave);
    // Checks the fetched package and stores it (or applies it): True when it is dealt with.
    bool takeIn(ado::Connection &conn, TransferPackage &package, const QString &name,
                const QString &code, const QString &contribuinte);

    bool stopRequested() const { return m_flags->EndRequested; }

    SchedulerFlags m_ownFlags;
    SchedulerFlags *m_flags = &m_ownFlags;
    std::unique_ptr<platform::FtpSession> m_ftp;
    QList<RemoteFile> m_fileList;
    FileListHandler m_onFileList;
    // Files taken in by this run whose rename on the server failed: not stored again.
    QSet<QString> m_storedAwaitingRename;
    // Rows too large to send whose notice is already in the inbox.
    QSet<std::int64_t> m_largeNoticesSent;
    // Rows whose package is over the maximum size, already logged in this run.
    QSet<std::int64_t> m_tooLargeRows;
    // Rows no receiver could take, with the reason already logged in this run.
    QHash<std::int64_t, QString> m_refusedRows;
    // Files refused by this site (unreadable or foreign header), already logged in this run.
    QSet<QString> m_refusedFiles;
    // Set when the file in hand was refused rather than failed.
    bool m_refused = false;
    // Set when the document in hand is an update notice; an update notice stored, waiting for
    // its commit before the flag may rise.
    bool m_noticeInHand = false;
    bool m_noticeStored = false;
    // The receive cycle's store group: the transaction on the cycle's connection that holds the
    // documents stored since it began, and their files, to be marked fetched once it commits.
    std::unique_ptr<ado::Transaction> m_storeGroup;
    QStringList m_storedToRename;
    QElapsedTimer m_firstStored;
    // A row whose package reached its name on the server, waiting to be marked sent.
    struct SentDocument
    {
        std::int64_t numRegisto;
        QString fileName;
        std::int32_t attempts;
        bool markAtOnce;
    };
    QList<SentDocument> m_sentToMark;
    QElapsedTimer m_firstSentToMark;
    // Runs the cycles' uploads and downloads, one at a time.
    std::unique_ptr<QThreadPool> m_transferThread;
    // The download in flight while the receive cycle stores the file before it.
    std::optional<Fetch> m_fetching;
    // The send folder's names (in lower case) when the send cycle began, if it could be listed.
    std::optional<QSet<QString>> m_namesInSendFolder;
};
