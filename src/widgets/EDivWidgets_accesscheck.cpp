// The access check that opens the main database itself, which the database library does.
#include "EDivWidgets.h"
#include "database/OpenDBConnection.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/BoundCommand.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

using namespace database;
using namespace util;

namespace widgets {

// Super-users are checked first, so they need neither the database nor a row.
bool EDivWidgets::AccCheckAcesso(const QString &uID, QString Empresa, const QString &appName,
                                 const QString &frmName, const QString &ctrlName) const
{
    if (util::EDiv::isSuperUser(uID))
        return true;
    // The names are joined with no separator, so "ab"+"c" and "a"+"bc" give the same key.
    const QString key = appName + frmName + ctrlName;
    ProgramGlobals &g = globals();
    // A current company in the globals overrides the argument; Empresa is taken by value, so the
    // caller's text is untouched.
    if (!rt::trim(g.EmpresaActual).isEmpty())
        Empresa = g.EmpresaActual;
    ado::Connection conn;
    // When the database does not open, the error is shown and the right is denied.
    if (!OpenDBConnection(conn, g.UltimoErroNumero, g.UltimoErroTexto)) {
        rt::messageBox(QString::number(g.UltimoErroNumero) + QLatin1Char('\r') + g.UltimoErroTexto,
                       rt::mb::Critical);
        return false;
    }
    std::unique_ptr<ado::Recordset> rs = BoundCommand::query(
        conn, QStringLiteral("select * from acessos where utilizador=? and chave=? and empresa=?"),
        {uID, key, Empresa});
    // Without a row the right was never taken away; 0 denies, Null allows.
    bool allowed = true;
    if (!m_ediv.IsVazio(rs.get())) {
        const rt::Variant value = rs->Fields(QStringLiteral("value")).Value();
        allowed = value.isNull() || value.toDouble() != 0;
    }
    // Both are closed on every path that got this far, after the value has been read.
    rs->Close();
    conn.Close();
    return allowed;
}

// The parameters are unnamed because the body does nothing with them.
void EDivWidgets::AccGetBotoes(ado::Connection &, const QString &, const QString &, QWidget *,
                               const QString &, const QString &) const
{
}

} // namespace widgets
