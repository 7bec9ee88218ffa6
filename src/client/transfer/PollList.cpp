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

QList<PollEntry> PollEntries(CycleContext &context)
{
    QList<PollEntry> lista;
    // A reading that fails is logged, and what was read is kept.
    SiteConnection::run(context, [&lista](ado::Connection &conn) {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select  * from ClientesPLW Order By Codigo"), conn,
                ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString codigo = fieldText(rs, QStringLiteral("Codigo"));
            const QString contribuinte = fieldText(rs, QStringLiteral("Contribuinte"));
            if (!codigo.isEmpty() && !contribuinte.isEmpty())
                lista.append({codigo, contribuinte});
        }
        rs.Close();

        rs.Open(QStringLiteral("Select Emissor, Contribuinte from FicheirosEnviar Where "
                               "Emissor='0000' and Receptor='0000' and Tipo >='9000' and "
                               "Resposta=0"),
                conn);
        for (; !rs.Eof(); rs.MoveNext())
            lista.append({fieldText(rs, QStringLiteral("Emissor")),
                          fieldText(rs, QStringLiteral("Contribuinte"))});
        rs.Close();
    });
    return lista;
}

QString BuildPollList()
{
    CycleContext context = CycleContext::ForWindowThread();
    QString lista;
    for (const PollEntry &e : PollEntries(context))
        lista += e.Codigo + u':' + e.Contribuinte + u';';
    return lista;
}

QList<PendingRequest> PendingRequests(CycleContext &context)
{
    QList<PendingRequest> pedidos;
    SiteConnection::run(context, [&pedidos](ado::Connection &conn) {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select EnviadaNomeFicheiro, Contribuinte from FicheirosEnviar "
                               "Where Tipo='9000' and Resposta=0"),
                conn, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString nome = fieldText(rs, QStringLiteral("EnviadaNomeFicheiro"));
            pedidos.append({TransferFileName::NumberPart(nome),
                            fieldText(rs, QStringLiteral("Contribuinte"))});
        }
        rs.Close();
    });
    return pedidos;
}

QList<PendingRequest> PendingRequests()
{
    CycleContext context = CycleContext::ForWindowThread();
    return PendingRequests(context);
}

QString PendingRequestList()
{
    QString lista;
    for (const PendingRequest &p : PendingRequests())
        lista += p.Numero + u';';
    return lista;
}

bool PendingFilesExist()
{
    CycleContext context = CycleContext::ForWindowThread();
    return PendingFilesExist(context);
}

bool PendingFilesExist(CycleContext &context)
{
    const SiteConnection site(context, SiteConnection::OnFailure::Quiet);
    if (!site.isOpen())
        return false;
    try {
        return BoundCommand::count(*site,
                                   QStringLiteral("select isnull(count(numregisto),0) as "
                                                  "contagem from ficheirosenviar where "
                                                  "enviada='N'"))
                   .value_or(0)
            > 0;
    } catch (const rt::Error &) {
        return false;
    }
}

} // namespace dravik
