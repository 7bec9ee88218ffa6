/*
 * Runs single database steps of the client outside any cycle. Each function builds its own
 * StandaloneContext from the current program-wide settings and hands it to the matching step, and
 * the context closes when the function returns. Any open failure is copied into UltimoErroNumero
 * and UltimoErroTexto at that point.
 */
#include "StandaloneSteps.h"

#include "client/core/CycleSettings.h"
#include "client/core/SchemaUpgrade.h"
#include "client/core/SiteConnection.h"
#include "platform/ado/AdoTypes.h"
#include "runtime/RtError.h"
#include "util/ProgramGlobals.h"

using namespace dravik;

namespace testing_support {

StandaloneContext::StandaloneContext()
    : m_context(CycleSettings::FromGlobals())
{
}

StandaloneContext::~StandaloneContext()
{
    // Copies only when the connection is not open and an error was actually recorded. A closed
    // connection with number 0 and empty text leaves the globals as they were.
    const bool failed = m_context.connection().State() != ado::adStateOpen
        && (m_context.openErrorNumber != 0 || !m_context.openErrorText.isEmpty());
    if (failed) {
        util::ProgramGlobals &g = util::globals();
        g.UltimoErroNumero = m_context.openErrorNumber;
        g.UltimoErroTexto = m_context.openErrorText;
    }
}

QString BuildPollList()
{
    StandaloneContext context;
    QString pollList;
    for (const PollEntry &e : dravik::BuildPollList(context))
        pollList += e.Codigo + u':' + e.Contribuinte + u';';
    return pollList;
}

QList<PendingRequest> PendingRequests()
{
    StandaloneContext context;
    return dravik::PendingRequests(context);
}

QString PendingRequestList()
{
    QString numbers;
    // Builds on PendingRequests(), so this also opens just one context of its own.
    for (const PendingRequest &p : PendingRequests())
        numbers += p.Numero + u';';
    return numbers;
}

bool PendingFilesExist()
{
    StandaloneContext context;
    return dravik::PendingFilesExist(context);
}

std::int32_t InsertReceivedFile(const ReceivedDocument &document)
{
    StandaloneContext context;
    const SiteConnection site(context, SiteConnection::OnFailure::Show);
    // A database that cannot be opened gives 0 here, and SiteConnection's Show mode has already
    // reported it.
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
    StandaloneContext context;
    dravik::UpgradeDatabaseSchema(context);
}

void RecordCommunicationState(CommunicationState &state, bool failed, const QString &text,
                              const QString &cause)
{
    StandaloneContext context;
    state.RecordCommunicationState(context, failed, text, cause);
}

void EndCycleCommunicationState(CommunicationState &state)
{
    StandaloneContext context;
    state.EndCycleCommunicationState(context);
}

} // namespace testing_support
