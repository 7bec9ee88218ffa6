#include "AbrirBaseDados.h"

#include "CycleSettings.h"
#include "database/CSql.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "util/ProgramGlobals.h"

namespace {

// OpenDBConnection with the settings of the job in hand rather than the program-wide ones,
// which the configuration window may change meanwhile.
bool abrir(ado::Connection &conn)
{
    ProgramGlobals &g = globals();
    if (!g.GlobalCSql)
        throw rt::Error(rt::ErrObjectNotSet);
    const CycleSettings s = CycleSettings::Current();
    return g.GlobalCSql->CreateDBConnection(conn, s.SqlServer, s.SqlDatabase, s.SqlLogin,
                                            s.SqlPassword, 30, &g.UltimoErroNumero,
                                            &g.UltimoErroTexto);
}

} // namespace

bool AbrirBaseDados(ado::Connection &conn)
{
    ProgramGlobals &g = globals();
    if (abrir(conn))
        return true;
    CSql::ReportError(rt::Error(g.UltimoErroNumero, g.UltimoErroTexto));
    return false;
}

bool AbrirBaseDadosSemAviso(ado::Connection &conn)
{
    ProgramGlobals &g = globals();
    try {
        return abrir(conn);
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
