/*
 * Reads the site database for the poll cycle: the list of clients and server requests to poll, the
 * pending request numbers, and whether any documents still wait to be sent. Each list item ends in
 * ";", either "code:contributor" or a request number. The readers run inside SiteConnection::run,
 * while PendingFilesExist opens its own connection.
 */
#include "PollList.h"

#include "CycleText.h"
#include "SiteConnection.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/RtError.h"

QString BuildPollList()
{
    QString lista;
    // A reading that fails is logged, and what was read is kept.
    SiteConnection::run([&lista](ado::Connection &conn) {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select  * from ClientesPLW Order By Codigo"), conn,
                ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString codigo = CycleText::Texto(rs.Fields(QStringLiteral("Codigo")).Value());
            const QString contribuinte =
                CycleText::Texto(rs.Fields(QStringLiteral("Contribuinte")).Value());
            // A client lacking either field is left out, so no half pair such as "0001:;" reaches
            // the list.
            if (!codigo.isEmpty() && !contribuinte.isEmpty())
                lista += codigo + u':' + contribuinte + u';';
        }
        rs.Close();

        // Unanswered requests between '0000' parties are appended after the clients, e.g.
        // "0001:123;0000:456;".
        rs.Open(QStringLiteral("Select Emissor, Contribuinte from FicheirosEnviar Where "
                               "Emissor='0000' and Receptor='0000' and Tipo >='9000' and "
                               "Resposta=0"),
                conn);
        for (; !rs.Eof(); rs.MoveNext())
            lista += CycleText::Texto(rs.Fields(QStringLiteral("Emissor")).Value()) + u':'
                + CycleText::Texto(rs.Fields(QStringLiteral("Contribuinte")).Value()) + u';';
        rs.Close();
    });
    return lista;
}

QList<PendingRequest> PendingRequests()
{
    QList<PendingRequest> pedidos;
    SiteConnection::run([&pedidos](ado::Connection &conn) {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select EnviadaNomeFicheiro, Contribuinte from FicheirosEnviar "
                               "Where Tipo='9000' and Resposta=0"),
                conn, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString nome =
                CycleText::Texto(rs.Fields(QStringLiteral("EnviadaNomeFicheiro")).Value());
            // The first 16 characters of the sent file name are dropped, and the rest is kept as
            // the request number.
            pedidos.append({nome.mid(16),
                            CycleText::Texto(rs.Fields(QStringLiteral("Contribuinte")).Value())});
        }
        rs.Close();
    });
    return pedidos;
}

QString PendingRequestList()
{
    QString lista;
    // Two requests give "A;B;", and none gives an empty string.
    for (const PendingRequest &p : PendingRequests())
        lista += p.Numero + u';';
    return lista;
}

bool PendingFilesExist()
{
    const SiteConnection site(SiteConnection::OnFailure::Quiet);
    // A site that does not open counts as no pending files.
    if (!site.isOpen())
        return false;
    bool pendentes = false;
    try {
        ado::Recordset rs;
        rs.Open(QStringLiteral("select isnull(count(numregisto),0) as contagem from "
                               "ficheirosenviar where enviada='N'"),
                *site, ado::adOpenForwardOnly, ado::adLockReadOnly);
        if (!rs.Eof())
            pendentes = rs.Fields(QStringLiteral("Contagem")).Value().toInt32() > 0;
        rs.Close();
    } catch (const rt::Error &) {
    }
    return pendentes;
}
