#include "StandaloneSteps.h"

#include "client/core/CycleContext.h"
#include "client/core/SchemaUpgrade.h"
#include "client/core/SiteConnection.h"
#include "runtime/RtError.h"

using namespace dravik;

namespace testing_support {

QString BuildPollList()
{
    CycleContext context = CycleContext::ForWindowThread();
    QString pollList;
    for (const PollEntry &e : PollEntries(context))
        pollList += e.Codigo + u':' + e.Contribuinte + u';';
    return pollList;
}

QList<PendingRequest> PendingRequests()
{
    CycleContext context = CycleContext::ForWindowThread();
    return dravik::PendingRequests(context);
}

QString PendingRequestList()
{
    QString numbers;
    for (const PendingRequest &p : PendingRequests())
        numbers += p.Numero + u';';
    return numbers;
}

bool PendingFilesExist()
{
    CycleContext context = CycleContext::ForWindowThread();
    return dravik::PendingFilesExist(context);
}

std::int32_t InsertReceivedFile(const ReceivedDocument &document)
{
    CycleContext context = CycleContext::ForWindowThread();
    const SiteConnection site(context, SiteConnection::OnFailure::Show);
    if (!site.isOpen())
        return 0;
    try {
        return dravik::InsertReceivedFile(*site, document);
    } catch (const rt::Error &) {
        return 0; // nothing of it was kept
    }
}

void UpgradeDatabaseSchema()
{
    CycleContext context = CycleContext::ForWindowThread();
    dravik::UpgradeDatabaseSchema(context);
}

void RecordCommunicationState(CommunicationState &state, bool failed, const QString &text,
                              const QString &cause)
{
    CycleContext context = CycleContext::ForWindowThread();
    state.RecordCommunicationState(context, failed, text, cause);
}

void EndCycleCommunicationState(CommunicationState &state)
{
    state.EndCycleCommunicationState(CycleContext::ForWindowThread());
}

} // namespace testing_support
