/*
 * Holds CSql's connection-opening and error-reporting members. Each value is checked for
 * characters that would add keys before any connection text is built. CreateDBConnection turns
 * both that refusal and any rt::Error from opening into an error number and text instead of
 * raising, and OpenOrRaise raises them again. The message helpers show errors in fixed layouts.
 * The RefusedOnEmbedded overloads let server-only members decline, with a message, when the server
 * name or the connection's backend points at the embedded database.
 */
#include "CSql.h"

#include "AdminConnection.h"
#include "EmbeddedDatabases.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "runtime/Services.h"
#include "util/ProgramGlobals.h"

#include <algorithm>
#include <optional>

namespace database {

using namespace util;

CSql::CSql() = default;

CSql::~CSql() = default;

namespace {

// A value that would end its key and add keys of its own to a connection text.
bool addsKeys(const QString &value)
{
    // One ';', '=', brace or control character is enough; an empty value adds no keys.
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) {
        return c == u';' || c == u'=' || c == u'{' || c == u'}'
            || c.category() == QChar::Other_Control;
    });
}

// The error the server would give for values that cannot make a connection text; none when
// they can.
std::optional<rt::Error> refusedConnection(bool integratedSecurity, const QString &server,
                                           const QString &database, const QString &login)
{
    // Server, database and login are checked in that order, so the first offending value decides
    // the error. The login is skipped under integrated security, where it never enters the text.
    if (addsKeys(server))
        return ado::serverNotFound();
    if (addsKeys(database))
        return rt::Error(ado::ErrUnspecified,
                         QStringLiteral("Cannot open database \"%1\" requested by the login. "
                                        "The login failed.")
                             .arg(database));
    if (!integratedSecurity && addsKeys(login))
        return rt::Error(ado::ErrLoginFailed,
                         QStringLiteral("Login failed for user '%1'.").arg(login));
    return std::nullopt;
}

} // namespace

QString CSql::ConnectionText(bool integratedSecurity, const QString &server,
                             const QString &database, const QString &login)
{
    // The check runs here too, so a direct caller gets an empty text instead of one with added
    // keys.
    if (refusedConnection(integratedSecurity, server, database, login))
        return {};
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
    // Integrated security comes from the program-wide setting, not from an argument, so the same
    // values can give either form of connection text.
    const bool integrated = globals().SqlSegurancaIntegrada;
    // A refused value reports the error the server would give, and connServer is not touched.
    if (const std::optional<rt::Error> refused =
            refusedConnection(integrated, Server, dDataBase, uID)) {
        if (errCode)
            *errCode = refused->number();
        if (errDescription)
            *errDescription = refused->description();
        return false;
    }
    const QString text = ConnectionText(integrated, Server, dDataBase, uID);
    try {
        // An empty AppPath leaves the connection's program folder as it was.
        if (!globals().AppPath.isEmpty())
            connServer.setProgramFolder(globals().AppPath);
        connServer.setConnectionTimeout(lngTimeOut);
        connServer.setConnectionString(text);
        // The password reaches the connection only here, and not at all under integrated security.
        connServer.Open(QString(), QString(), integrated ? QString() : Pwd, -1);
        // The command timeout is set only after a successful open, for the statements run on the
        // connection later.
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
    static const QString kText = QStringLiteral("Sem Permissão para executar esta operação");
    return kText;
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

void CSql::OpenOrRaise(ado::Connection &conn, const QString &server, const QString &database,
                       const QString &login, const QString &password, std::int32_t timeout) const
{
    std::int32_t number = 0;
    QString text;
    // number and text keep 0 and empty only on success, because both failure paths of
    // CreateDBConnection fill them.
    if (!CreateDBConnection(conn, server, database, login, password, timeout, &number, &text))
        throw rt::Error(number, text);
}

void CSql::CloseQuietly(ado::Connection &conn)
{
    try {
        // Only an open connection is closed, and an rt::Error from closing is swallowed, so
        // cleanup does not stop the caller on such an error.
        if (conn.State() == ado::adStateOpen)
            conn.Close();
    } catch (const rt::Error &) {
    }
}

void CSql::ReportLastError()
{
    const ProgramGlobals &g = globals();
    rt::messageBox(QString::number(g.UltimoErroNumero) + QLatin1Char('\r') + g.UltimoErroTexto,
                   rt::mb::Critical | rt::mb::OkOnly);
}

QString CSql::EmbeddedRefusal(const QString &member)
{
    return QStringLiteral("A operação %1 precisa de um servidor SQL Server: a base de dados "
                          "local (SQLite) não tem logins, papéis, utilizadores, processos nem "
                          "procedimentos de servidor.")
        .arg(member);
}

bool CSql::RefusedOnEmbedded(const QString &member, const QString &server)
{
    // A true result tells the caller that the refusal has already been shown.
    if (!EmbeddedDatabases::isEmbedded(server))
        return false;
    ShowRefusal(EmbeddedRefusal(member));
    return true;
}

bool CSql::RefusedOnEmbedded(const QString &member)
{
    return RefusedOnEmbedded(member, globals().SqlServer);
}

bool CSql::RefusedOnEmbedded(const QString &member, ado::Connection &conn)
{
    // Goes by the connection's backend, not by a server name, so a connection to the embedded
    // database is caught whatever server text opened it.
    if (conn.backendKind() != QLatin1String("sqlite"))
        return false;
    ShowRefusal(EmbeddedRefusal(member));
    return true;
}

} // namespace database
