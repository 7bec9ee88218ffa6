#include "TransferEngine.h"

#include "PollList.h"

namespace dravik {

TransferEngine::TransferEngine() = default;

TransferEngine::~TransferEngine() = default;

void TransferEngine::SendFiles(CycleContext &context)
{
    m_send.run(context, *m_flags);
}

void TransferEngine::ReceiveFiles(CycleContext &context)
{
    m_receive.run(context, *m_flags);
}

void TransferEngine::CloseFtpSession()
{
    m_lane.close();
}

bool TransferEngine::PendingFilesExist(CycleContext &context)
{
    return dravik::PendingFilesExist(context);
}

} // namespace dravik
