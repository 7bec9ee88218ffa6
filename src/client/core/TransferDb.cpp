#include "TransferDb.h"

#include "CycleRunner.h"
#include "database/OpenDBConnection.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "runtime/Format.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Variant.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

namespace TransferDb {

bool Open(ado::Connection &conn)
{
    ProgramGlobals &g = globals();
    try {
        return OpenDBConnection(conn, g.UltimoErroNumero, g.UltimoErroTexto);
    } catch (const rt::Error &e) {
        g.UltimoErroNumero = e.number();
        g.UltimoErroTexto = e.description();
        return false;
    }
}

void LogOpenFailure()
{
    const ProgramGlobals &g = globals();
    rt::notifier().logLine(QStringLiteral("Conecção: ") + QString::number(g.UltimoErroNumero)
                               + QStringLiteral(" - ") + g.UltimoErroTexto,
                           CycleRunner::CorFalha);
}

void Close(ado::Connection &conn)
{
    try {
        if (conn.State() == ado::adStateOpen)
            conn.Close();
    } catch (const rt::Error &) {
    }
}

QString Agora()
{
    return rt::Variant::fromDateTime(rt::clock().now()).toString();
}

QString Hoje()
{
    return globals().GlobalEDiv->pData(rt::shortDateText(rt::clock().now().date()));
}

void LogError(int number, const QString &description)
{
    rt::notifier().logLine(QString::number(number) + QStringLiteral(" - ") + description,
                           CycleRunner::CorFalha);
}

} // namespace TransferDb
