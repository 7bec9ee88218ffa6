#pragma once

namespace dravik {

class CycleContext;

// What one scheduler cycle runs. The main window connects it to the transfer engine; all
// members are called on the cycles' thread, each job with its own context.
class TransferCycle
{
public:
    virtual ~TransferCycle() = default;

    virtual void SendFiles(CycleContext &context) = 0;
    virtual void ReceiveFiles(CycleContext &context) = 0;
    // Disconnects the FTP session when it is connected and drops it; the next cycle opens a
    // fresh one.
    virtual void CloseFtpSession() = 0;
    // True when the outbox holds at least one row that is not sent and that may go: a row the
    // send cycle left for what it holds (a text no receiver could read, a package too large)
    // is no work for the server. False also when the database cannot be opened.
    virtual bool PendingFilesExist(CycleContext &context) = 0;
};

} // namespace dravik
