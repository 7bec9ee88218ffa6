#include "AbrirBaseDados.h"

#include "database/CSql.h"
#include "database/OpenDBConnection.h"
#include "util/ProgramGlobals.h"

bool AbrirBaseDados(ado::Connection &conn)
{
    ProgramGlobals &g = globals();
    if (OpenDBConnection(conn, g.UltimoErroNumero, g.UltimoErroTexto))
        return true;
    CSql::ReportError(rt::Error(g.UltimoErroNumero, g.UltimoErroTexto));
    return false;
}
