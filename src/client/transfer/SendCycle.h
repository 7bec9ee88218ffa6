#pragma once

#include "InboxWriter.h"
#include "TransferPackage.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>

namespace ciphers {
class clsEncripta;
} // namespace ciphers
namespace ado {
class Connection;
class Recordset;
} // namespace ado

namespace dravik {

class CycleContext;
class PackageWorkers;
class TransferLane;
struct SchedulerFlags;

// The send cycle: the outbox's pending rows, read in order on the cycles' thread, packed on
// the package workers (several rows at once, within a budget of bytes) while the transfer lane
// uploads those before (a few queued), uploaded in row order, then marked sent in groups under
// one commit.
// What it has said once (a refused row, a package too large) it keeps for the program's run.
class SendCycle
{
public:
    SendCycle(TransferLane &lane, PackageWorkers &workers);

    void run(CycleContext &context, const SchedulerFlags &flags);

    // The pending rows the last cycles left for what they hold: a text no receiver could read,
    // a package too large. None of them makes work for the server until it changes, which
    // the next cycle sees.
    const QSet<std::int64_t> &rowsThatStay() const { return m_rowsThatStay; }

    // A row's package as building it left it: built, refused before building, or failed.
    // Building reads only the row (read whole) and the key, and writes only the package's
    // files in the folder: it may run on any thread.
    struct Build
    {
        std::unique_ptr<TransferPackage> package;
        qint64 size = 0;
        QString refusal; // why no receiver could take the row
        // Why the package could not be built: an error's number and text, or a line.
        std::optional<std::pair<std::int32_t, QString>> error;
        QString failure;
    };
    static Build BuildPackage(OutgoingRow row, ciphers::clsEncripta &cipher,
                              const QString &networkKey, const QString &folder);

private:
    // A row read and handed to the workers, waiting for its turn; an error in reading it is
    // said at its turn, so the log keeps the rows' order.
    struct Ahead
    {
        std::int64_t numRegisto = 0;
        OutgoingRow row; // without its attachments, which are the build's
        QString tentativas;
        qint64 bytes = 0; // what the row held in memory
        std::future<Build> built;
        std::exception_ptr readError;
    };
    // A row whose package goes (or went) to the server.
    struct Upload
    {
        std::int64_t numRegisto = 0;
        QString fileName;
        std::int32_t attempts = 0;
        bool markAtOnce = false; // a request, reply or notice
        qint64 size = 0; // of its package
    };
    // The rows of one cycle on their way: read and built ahead, then going up.
    struct Pipeline
    {
        QList<std::int64_t> keys; // the rows pending when the cycle began, in order
        qsizetype next = 0; // the next of them to read
        std::deque<Ahead> ahead;
        qint64 bytesAhead = 0; // what the rows ahead hold in memory
        std::deque<Upload> inFlight; // on the lane, in row order
    };

    void sendPending(CycleContext &context, ado::Connection &conn, const SchedulerFlags &flags);
    // The rows that are not sent, in order; none when they cannot be read (logged).
    static QList<std::int64_t> pendingKeys(ado::Connection &conn);
    // Reads pending rows and hands them to the workers while the rows ahead are few enough and
    // hold less than the budget of bytes.
    void readAhead(CycleContext &context, ado::Connection &conn, Pipeline &line,
                   const SchedulerFlags &flags);
    // The next row ahead, taken out of the line: its upload when it goes now.
    std::optional<Upload> takeNextRow(CycleContext &context, ado::Connection &conn, Pipeline &line,
                                      ciphers::clsEncripta &cipher,
                                      std::unique_ptr<TransferPackage> &package);
    // The package of one row, when it is to be uploaded now; a row that is not sent stays
    // pending.
    std::optional<Upload> prepareRow(CycleContext &context, ado::Connection &conn, Ahead &ahead,
                                     ciphers::clsEncripta &cipher,
                                     std::unique_ptr<TransferPackage> &package);
    void holdLargePackage(CycleContext &context, ado::Connection &conn, const OutgoingRow &row,
                          std::int64_t numRegisto, const QString &baseName,
                          ciphers::clsEncripta &cipher);
    // Before the cycle's first upload: the database must take the marks, then the server is
    // reached. Whether uploads may go, then and for the rest of the cycle.
    bool startSending(CycleContext &context, ado::Connection &conn);
    // Whether the database takes the rows' marks, asked without touching a row; when it does
    // not, says so with the cause and records the failure.
    static bool rowsCanBeMarked(CycleContext &context, ado::Connection &conn);
    // Puts the row's package on the lane; a request, reply or notice is marked at once.
    void sendRow(CycleContext &context, ado::Connection &conn,
                 std::unique_ptr<TransferPackage> package, const Upload &upload, Pipeline &line);
    void startUpload(std::unique_ptr<TransferPackage> package);
    // Waits for the first of the uploads in flight: a package that reached its name is queued
    // for marking (sendPending marks a group when it is due), a failure logged.
    void finishUpload(CycleContext &context, std::deque<Upload> &uploads);
    // Waits for the first uploads until few are left queued on the lane.
    void keepUploadsFew(CycleContext &context, Pipeline &line);
    // Drops what was read ahead, waits for the uploads, marks them and leaves the server.
    void endCycle(CycleContext &context, ado::Connection &conn, Pipeline &line);
    // Marks the uploaded rows waiting for it as sent, in one commit when it can.
    void markSent(CycleContext &context, ado::Connection &conn);
    // The first row of the group that could not be marked, if any (each is logged).
    static std::optional<std::int64_t> markGroup(const QList<Upload> &group, ado::Connection &conn);

    TransferLane &m_lane;
    PackageWorkers &m_workers;
    // Rows too large to send whose notice is already in the inbox.
    QSet<std::int64_t> m_largeNoticesSent;
    // Rows whose package is over the maximum size, already logged in this run.
    QSet<std::int64_t> m_tooLargeRows;
    // Rows whose package is held (over the send limit, within the maximum), already logged in
    // this run.
    QSet<std::int64_t> m_heldRows;
    // Rows no receiver could take, with the reason already logged in this run.
    QHash<std::int64_t, QString> m_refusedRows;
    // Rows whose package reached its name on the server, waiting to be marked sent.
    QList<Upload> m_sentToMark;
    QElapsedTimer m_firstSentToMark;
    // Rows left pending for what they hold (refused, too large), as the last cycle that took
    // them found them: no work for the server.
    QSet<std::int64_t> m_rowsThatStay;
    // The cycle's uploads: none yet (the server not reached), going, or stopped (the database
    // cannot take the marks, or the server could not be reached).
    enum class Sending { NotYet, Going, Stopped };
    Sending m_sending = Sending::NotYet;
    InboxWriter m_inbox; // the notices of packages too large to send
    // An upload of this cycle failed for a lost connection: no more go up until the next.
    bool m_connectionLost = false;
    // The send folder's names (in lower case) when the cycle began, if it could be listed.
    std::optional<QSet<QString>> m_namesInSendFolder;
};

} // namespace dravik
