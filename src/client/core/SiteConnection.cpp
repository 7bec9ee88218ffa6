#include "SiteConnection.h"

#include "AbrirBaseDados.h"
#include "CycleSettings.h"
#include "CycleText.h"
#include "database/CSql.h"
#include "platform/ado/AdoTypes.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "util/ProgramGlobals.h"

namespace {

thread_local SiteConnection::CycleScope *tCycle = nullptr;

// The critical message of a database that cannot be opened: the error number, a carriage
// return and the driver's text. The driver's catch-all number names no cause, so in its
// place the box says which database failed.
void showOpenFailure()
{
    const ProgramGlobals &g = globals();
    if (g.UltimoErroNumero != ado::ErrUnspecified) {
        CSql::ReportError(rt::Error(g.UltimoErroNumero, g.UltimoErroTexto));
        return;
    }
    rt::messageBox(QStringLiteral("Não foi possível abrir a base de dados \"%1\".\r%2")
                       .arg(CycleSettings::Current().SqlDatabase, g.UltimoErroTexto),
                   rt::mb::Critical | rt::mb::OkOnly);
}

} // namespace

SiteConnection::CycleScope::CycleScope()
{
    // A scope within another (a half of the cycle inside the whole) shares the outer one's.
    if (!tCycle)
        tCycle = this;
}

SiteConnection::CycleScope::~CycleScope()
{
    if (tCycle == this)
        tCycle = nullptr;
    FecharBaseDados(m_conn);
}

SiteConnection::SiteConnection(OnFailure onFailure)
{
    ado::Connection &conn = tCycle ? tCycle->m_conn : m_own;
    // A cycle's connection that failed to open is tried again by the next step.
    if (conn.State() == ado::adStateOpen || AbrirBaseDadosSemAviso(conn)) {
        m_conn = &conn;
        return;
    }
    if (onFailure == OnFailure::Log) {
        CycleText::LogOpenFailure();
    } else if (onFailure == OnFailure::Show) {
        showOpenFailure();
    }
}

SiteConnection::~SiteConnection()
{
    FecharBaseDados(m_own);
}

void SiteConnection::logFailure(const std::exception &e)
{
    CycleText::LogError(e);
}
