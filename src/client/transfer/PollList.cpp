/*
 * Reads the site database for the receive cycle: the client codes and taxpayer numbers to poll,
 * the system-channel requests still unanswered, and whether the outbox holds unsent rows. The
 * first two readers fill their lists inside SiteConnection::run's callback, so rows read before a
 * failure stay in the result. PendingFilesExist opens quietly and answers false when the database
 * is not open or an rt::Error is raised.
 */
#include "PollList.h"

#include "client/core/CycleContext.h"
#include "client/core/CycleText.h"
#include "client/core/SiteConnection.h"
#include "client/core/TransferFileName.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/RtError.h"
#include "util/BoundCommand.h"

using namespace util;

namespace dravik {

QList<PollEntry> BuildPollList(CycleContext &context)
{
    QList<PollEntry> entries;
    // A reading that fails is logged, and what was read is kept.
    SiteConnection::run(context, [&entries](ado::Connection &conn) {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select  * from ClientesPLW Order By Codigo"), conn,
                ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString code = fieldText(rs, QStringLiteral("Codigo"));
            const QString contribuinte = fieldText(rs, QStringLiteral("Contribuinte"));
            // A row with an empty code or taxpayer number never reaches the list.
            if (!code.isEmpty() && !contribuinte.isEmpty())
                entries.append({code, contribuinte});
        }
        rs.Close();

        // These are unanswered requests sent on the system channel, with code '0000' both ways,
        // and Tipo is compared as text. A site with two such requests adds two '0000' entries, and
        // the receive cycle polls the channel only once.
        rs.Open(QStringLiteral("Select Emissor, Contribuinte from FicheirosEnviar Where "
                               "Emissor='0000' and Receptor='0000' and Tipo >='9000' and "
                               "Resposta=0"),
                conn);
        for (; !rs.Eof(); rs.MoveNext())
            entries.append({fieldText(rs, QStringLiteral("Emissor")),
                            fieldText(rs, QStringLiteral("Contribuinte"))});
        rs.Close();
    });
    return entries;
}

QList<PendingRequest> PendingRequests(CycleContext &context)
{
    QList<PendingRequest> requests;
    SiteConnection::run(context, [&requests](ado::Connection &conn) {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select EnviadaNomeFicheiro, Contribuinte from FicheirosEnviar "
                               "Where Tipo='9000' and Resposta=0"),
                conn, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString fileName = fieldText(rs, QStringLiteral("EnviadaNomeFicheiro"));
            // The number part is what ReceiveCycle builds each reply mask from, and an empty one
            // is skipped there.
            requests.append({TransferFileName::NumberPart(fileName),
                             fieldText(rs, QStringLiteral("Contribuinte"))});
        }
        rs.Close();
    });
    return requests;
}

bool PendingFilesExist(CycleContext &context, const QSet<std::int64_t> &rowsThatStay)
{
    const SiteConnection site(context, SiteConnection::OnFailure::Quiet);
    if (!site.isOpen())
        return false;
    try {
        // With no rows to leave aside, a count is enough, and a missing count reads as zero.
        if (rowsThatStay.isEmpty())
            return BoundCommand::count(*site,
                                       QStringLiteral("select isnull(count(numregisto),0) as "
                                                      "contagem from ficheirosenviar where "
                                                      "enviada='N'"))
                       .value_or(0)
                > 0;
        // The rows that stay are few: the first pending row that is not one of them is work.
        const std::unique_ptr<ado::Recordset> rs = BoundCommand::query(
            *site, QStringLiteral("Select NumRegisto from FicheirosEnviar Where Enviada='N'"), {});
        for (; !rs->Eof(); rs->MoveNext()) {
            // The value is read as a double and truncated to int64 for the lookup. With
            // rowsThatStay {5}, pending rows 5 and 7 give true at 7, while row 5 alone ends the
            // loop with false.
            if (!rowsThatStay.contains(
                    std::int64_t(rs->Fields(QStringLiteral("NumRegisto")).Value().toDouble())))
                return true;
        }
        return false;
    } catch (const rt::Error &) {
        return false;
    }
}

} // namespace dravik
