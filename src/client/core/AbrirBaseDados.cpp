#include "AbrirBaseDados.h"

#include "database/CSql.h"
#include "database/OpenDBConnection.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "util/ProgramGlobals.h"

bool AbrirBaseDados(ado::Connection &conn)
{
    ProgramGlobals &g = globals();
    if (OpenDBConnection(conn, g.UltimoErroNumero, g.UltimoErroTexto))
        return true;
    CSql::ReportError(rt::Error(g.UltimoErroNumero, g.UltimoErroTexto));
    return false;
}

bool AbrirBaseDadosSemAviso(ado::Connection &conn)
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

void FecharBaseDados(ado::Connection &conn)
{
    try {
        if (conn.State() == ado::adStateOpen)
            conn.Close();
    } catch (const rt::Error &) {
    }
}
