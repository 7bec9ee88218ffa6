#pragma once

#include "client/core/CommunicationState.h"
#include "client/core/CycleContext.h"
#include "client/transfer/InsertReceivedFile.h"
#include "client/transfer/PollList.h"

#include <QList>
#include <QString>
#include <cstdint>

// The database steps of the client run on their own, each with a context of its own
// (StandaloneContext) that opens and closes the site database: what a test or a benchmark calls
// to reach one step. The program itself runs every step inside a job of the cycles' thread,
// from the job's context, and has none of these.
namespace testing_support {

// A context for one step run on its own on the test's thread, with the program-wide values as
// they are now. A failure to open the database is also left in the program-wide record
// (UltimoErroNumero, UltimoErroTexto) when the context goes, as OpenDBConnection leaves it
// there.
class StandaloneContext
{
public:
    StandaloneContext();
    ~StandaloneContext();
    StandaloneContext(const StandaloneContext &) = delete;
    StandaloneContext &operator=(const StandaloneContext &) = delete;

    operator dravik::CycleContext &() { return m_context; }

private:
    dravik::CycleContext m_context;
};

// The poll list as text: "code:taxpayer;" for each entry.
QString BuildPollList();
// The sent requests still without a reply, and the same as text (each number part and ";").
QList<dravik::PendingRequest> PendingRequests();
QString PendingRequestList();
// Whether the outbox holds a row that is not sent; False also when the database cannot be
// opened or the count fails.
bool PendingFilesExist();
// Stores one received document; its NumRegisto, or 0 when it could not be stored (a database
// that cannot be opened shows the critical message).
std::int32_t InsertReceivedFile(const dravik::ReceivedDocument &document);
// The schema upgrade of the transfer tables.
void UpgradeDatabaseSchema();
// An outcome recorded, and the end of a cycle, in the given record of the communication state
// (the program's own when none is given).
void RecordCommunicationState(dravik::CommunicationState &state, bool failed, const QString &text,
                              const QString &cause = {});
void EndCycleCommunicationState(dravik::CommunicationState &state = dravik::communicationState());

} // namespace testing_support
