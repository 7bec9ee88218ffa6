#pragma once

#include "PackageWorkers.h"
#include "ReceiveCycle.h"
#include "SendCycle.h"
#include "TransferLane.h"
#include "client/core/SchedulerFlags.h"
#include "client/core/TransferCycle.h"

#include <QList>

namespace dravik {

// The transfer engine of one site: the send cycle (pending outbox rows packed and uploaded
// to the transfer server) and the receive cycle (the files addressed to the site fetched,
// checked and stored in the inbox), over one transfer lane that holds the FTP session and
// the transfer in flight. It knows no widgets: log lines, status texts and progress go
// through rt::notifier(). All members run on the cycles' thread, one cycle at a time.
class TransferEngine final : public TransferCycle
{
public:
    TransferEngine();
    ~TransferEngine() override;
    TransferEngine(const TransferEngine &) = delete;
    TransferEngine &operator=(const TransferEngine &) = delete;

    // The main window's flags: UpdateAvailable is raised when an update notice has been
    // stored; an end asked (endAsked) ends a cycle after the document in hand. Until this is
    // called the engine keeps flags of its own.
    void useFlags(SchedulerFlags &flags) { m_flags = &flags; }

    void SendFiles(CycleContext &context) override;
    void ReceiveFiles(CycleContext &context) override;
    void CloseFtpSession() override;
    bool PendingFilesExist(CycleContext &context) override;

    // The remote file list of the last listing; the main window may mirror it.
    const QList<RemoteFile> &FileList() const { return m_lane.fileList(); }
    using FileListHandler = TransferLane::FileListHandler;
    // Called on the cycles' thread after the list is emptied and after each entry is added.
    void setFileListHandler(FileListHandler handler)
    {
        m_lane.setFileListHandler(std::move(handler));
    }

private:
    SchedulerFlags m_ownFlags;
    SchedulerFlags *m_flags = &m_ownFlags;
    TransferLane m_lane;
    PackageWorkers m_workers;
    SendCycle m_send {m_lane, m_workers};
    ReceiveCycle m_receive {m_lane, m_workers};
};

} // namespace dravik
