#include "CSql.h"

#include "platform/ado/Connection.h"
#include "runtime/Services.h"
#include "util/ProgramGlobals.h"

QString CSql::ConnectionText(bool integratedSecurity, const QString &server,
                             const QString &database, const QString &login)
{
    if (integratedSecurity) {
        return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security "
                              "Info=False;Initial Catalog=")
            + database + QStringLiteral(";Data Source=") + server;
    }
    return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=") + login
        + QStringLiteral(";Initial Catalog=") + database + QStringLiteral(";Data Source=") + server;
}

bool CSql::CreateDBConnection(ado::Connection &connServer, const QString &Server,
                              const QString &dDataBase, const QString &uID, const QString &Pwd,
                              std::int32_t lngTimeOut, std::int32_t *errCode,
                              QString *errDescription) const
{
    const bool integrated = globals().SqlSegurancaIntegrada;
    const QString text = ConnectionText(integrated, Server, dDataBase, uID);
    try {
        if (!globals().AppPath.isEmpty())
            connServer.setProgramFolder(globals().AppPath);
        connServer.setConnectionTimeout(lngTimeOut);
        connServer.setConnectionString(text);
        connServer.Open(QString(), QString(), integrated ? QString() : Pwd, -1);
        connServer.setCommandTimeout(120);
        return true;
    } catch (const rt::Error &e) {
        if (errCode)
            *errCode = e.number();
        if (errDescription)
            *errDescription = e.description();
        return false;
    }
}

const QString &CSql::RefusalMessage()
{
    static const QString text = QStringLiteral("Sem Permissão para executar esta operação");
    return text;
}

void CSql::ShowRefusal(const QString &message)
{
    rt::messageBox(message, rt::mb::Critical | rt::mb::OkOnly);
}

void CSql::ReportError(const rt::Error &e)
{
    rt::messageBox(QString::number(e.number()) + QLatin1Char('\r') + e.description(),
                   rt::mb::Critical | rt::mb::OkOnly);
}

void CSql::ReportPlainly(const rt::Error &e)
{
    rt::messageBox(QString::number(e.number()) + e.description());
}

bool CSql::OpenOwnConnection(ado::Connection &conn, const QString &database) const
{
    const ProgramGlobals &g = globals();
    return CreateDBConnection(conn, g.SqlServer, database, g.SqlLogin, g.SqlPassword, 30);
}
