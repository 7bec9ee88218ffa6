#include "SiteConnection.h"

#include "AbrirBaseDados.h"
#include "CycleText.h"
#include "database/CSql.h"
#include "platform/ado/AdoTypes.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"

using namespace database;

namespace dravik {

namespace {

// The critical message of a database that cannot be opened: the error number, a carriage
// return and the driver's text. The driver's catch-all number names no cause, so in its
// place the box says which database failed.
void showOpenFailure(const CycleContext &context)
{
    if (context.openErrorNumber != ado::ErrUnspecified) {
        CSql::ReportError(rt::Error(context.openErrorNumber, context.openErrorText));
        return;
    }
    rt::messageBox(QStringLiteral("Não foi possível abrir a base de dados \"%1\".\r%2")
                       .arg(context.settings().SqlDatabase, context.openErrorText),
                   rt::mb::Critical | rt::mb::OkOnly);
}

} // namespace

SiteConnection::SiteConnection(CycleContext &context, OnFailure onFailure)
{
    ado::Connection &conn = context.connection();
    // A connection that failed to open is tried again by the next step.
    if (conn.State() == ado::adStateOpen
        || AbrirBaseDadosSemAviso(conn, context.settings(), context.openErrorNumber,
                                  context.openErrorText)) {
        m_conn = &conn;
        return;
    }
    if (onFailure == OnFailure::Log) {
        CycleText::LogOpenFailure(context.openErrorNumber, context.openErrorText);
    } else if (onFailure == OnFailure::Show) {
        showOpenFailure(context);
    }
}

void SiteConnection::logFailure(const std::exception &e)
{
    CycleText::LogError(e);
}

} // namespace dravik
