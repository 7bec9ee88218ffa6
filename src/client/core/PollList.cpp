#include "PollList.h"

#include "AbrirBaseDados.h"
#include "TransferDb.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/RtError.h"

namespace {

// Runs the reading on a connection of its own. A database that cannot be opened is the
// cycles' usual line; a reading that fails is its error line, and what was read is kept.
template<typename Read> void lerBaseDados(Read &&read)
{
    ado::Connection conn;
    if (!AbrirBaseDadosSemAviso(conn)) {
        TransferDb::LogOpenFailure();
        return;
    }
    try {
        read(conn);
    } catch (const rt::Error &e) {
        TransferDb::LogError(e);
    }
    FecharBaseDados(conn);
}

} // namespace

QString BuildPollList()
{
    QString lista;
    lerBaseDados([&lista](ado::Connection &conn) {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select  * from ClientesPLW Order By Codigo"), conn,
                ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString codigo = TransferDb::Texto(rs.Fields(QStringLiteral("Codigo")).Value());
            const QString contribuinte =
                TransferDb::Texto(rs.Fields(QStringLiteral("Contribuinte")).Value());
            if (!codigo.isEmpty() && !contribuinte.isEmpty())
                lista += codigo + u':' + contribuinte + u';';
        }
        rs.Close();

        rs.Open(QStringLiteral("Select Emissor, Contribuinte from FicheirosEnviar Where "
                               "Emissor='0000' and Receptor='0000' and Tipo >='9000' and "
                               "Resposta=0"),
                conn);
        for (; !rs.Eof(); rs.MoveNext())
            lista += TransferDb::Texto(rs.Fields(QStringLiteral("Emissor")).Value()) + u':'
                + TransferDb::Texto(rs.Fields(QStringLiteral("Contribuinte")).Value()) + u';';
        rs.Close();
    });
    return lista;
}

QList<PendingRequest> PendingRequests()
{
    QList<PendingRequest> pedidos;
    lerBaseDados([&pedidos](ado::Connection &conn) {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select EnviadaNomeFicheiro, Contribuinte from FicheirosEnviar "
                               "Where Tipo='9000' and Resposta=0"),
                conn, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString nome =
                TransferDb::Texto(rs.Fields(QStringLiteral("EnviadaNomeFicheiro")).Value());
            pedidos.append({nome.mid(16),
                            TransferDb::Texto(rs.Fields(QStringLiteral("Contribuinte")).Value())});
        }
        rs.Close();
    });
    return pedidos;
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
    ado::Connection conn;
    if (!AbrirBaseDadosSemAviso(conn))
        return false;
    bool pendentes = false;
    try {
        ado::Recordset rs;
        rs.Open(QStringLiteral("select isnull(count(numregisto),0) as contagem from "
                               "ficheirosenviar where enviada='N'"),
                conn, ado::adOpenForwardOnly, ado::adLockReadOnly);
        if (!rs.Eof())
            pendentes = rs.Fields(QStringLiteral("Contagem")).Value().toInt32() > 0;
        rs.Close();
    } catch (const rt::Error &) {
    }
    FecharBaseDados(conn);
    return pendentes;
}
