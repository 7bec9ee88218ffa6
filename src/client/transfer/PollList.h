#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>

namespace dravik {

class CycleContext;

// Which client codes the receive cycle asks the transfer server for, and what the outbox
// still waits for.

// One entry of the poll list: a client code and the taxpayer number its files must name.
struct PollEntry
{
    QString Codigo;
    QString Contribuinte;
};

// The poll list: each row of ClientesPLW (in Codigo order, both columns non-empty), then
// "0000" with the taxpayer number of each pending request on the system channel. Empty when
// there is nothing to poll or the database cannot be opened (logged).
QList<PollEntry> BuildPollList(CycleContext &context);

// One request on the system channel that still waits for its reply.
struct PendingRequest
{
    QString Numero; // the transfer file name from its 17th character: number and ".plw"
    QString Contribuinte;
};

// The sent requests (Tipo 9000) without a reply, in the order the database gives them.
// Empty when there is none or the database cannot be opened (logged).
QList<PendingRequest> PendingRequests(CycleContext &context);

// True when the outbox holds a row that is not sent, but for the rows that stay (those the
// send cycle left for what they hold, which make no work for the server); False also when
// the database cannot be opened or the reading fails. Nothing is shown.
bool PendingFilesExist(CycleContext &context, const QSet<std::int64_t> &rowsThatStay = {});

} // namespace dravik
