#include "TransferEngine.h"

#include "PollList.h"
#include "platform/process/Allocator.h"

namespace dravik {

TransferEngine::TransferEngine() = default;

TransferEngine::~TransferEngine()
{
    // The threads call back into the cycles when a task ends: none may still be at it when
    // the cycles go.
    m_lane.abandon();
    m_workers.waitForDone();
}

void TransferEngine::SendFiles(CycleContext &context)
{
    m_send.run(context, *m_flags);
    // The packages' memory was kept for the next one while the cycle ran; the program now
    // waits for the next cycle.
    platform::returnFreedMemory();
}

void TransferEngine::ReceiveFiles(CycleContext &context)
{
    m_receive.run(context, *m_flags);
    platform::returnFreedMemory();
}

void TransferEngine::CloseFtpSession()
{
    m_lane.close();
}

bool TransferEngine::PendingFilesExist(CycleContext &context)
{
    // A row the send cycle leaves for what it holds would have a dial-up site call out, log in
    // and leave at every check.
    return dravik::PendingFilesExist(context, m_send.rowsThatStay());
}

} // namespace dravik
