// Server processes, single-user mode and database ownership.
#include "CSql.h"

#include "AdminConnection.h"
#include "EmbeddedDatabases.h"
#include "SqlQuote.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionText.h"
#include "platform/ado/Recordset.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

namespace database {

using namespace util;

namespace {

// Names compared plainly: blanks around removed, case ignored.
bool plainlyEqual(const QString &a, const QString &b)
{
    return rt::trim(a).toLower() == rt::trim(b).toLower();
}

// The version that dropped sp_dboption (SQL Server 2012).
constexpr int kWithoutDbOption = 11;

// Fills whichever out parameter is non-null with the command-failed code and the embedded-database
// refusal text. The single-user members report through out parameters instead of throwing, so they
// use this.
void refuseInto(const QString &member, std::int32_t *code, QString *description)
{
    if (code)
        *code = ado::ErrCommandFailed;
    if (description)
        *description = CSql::EmbeddedRefusal(member);
}

} // namespace

// Reads ProductVersion and keeps the part before the first dot, so "15.0.2000.5" gives 15. It
// returns 0 when the query fails, when the record set is closed or empty, or when that part is not
// a number. Since 0 is below kWithoutDbOption, callers then choose the sp_dboption form.
int CSql::ServerMajorVersion(ado::Connection &conn)
{
    try {
        std::unique_ptr<ado::Recordset> rs = conn.Execute(
            QStringLiteral("select cast(serverproperty('ProductVersion') as nvarchar(128)) as "
                           "ProductVersion"));
        if (rs->State() != ado::adStateOpen || rs->Eof())
            return 0;
        const QString version = fieldText(*rs, QStringLiteral("ProductVersion"));
        return version.section(QLatin1Char('.'), 0, 0).toInt();
    } catch (const rt::Error &) {
        return 0;
    }
}

// The argument word is used only in the sp_dboption form, and on only in the ALTER DATABASE form.
// With version 15 and on true, it builds ALTER DATABASE <db> SET SINGLE_USER WITH NO_WAIT. With
// version 10 and word "true", it builds sp_dboption <db>,'single user',true.
QString CSql::SingleUserStatement(int majorVersion, const QString &DBName, bool on,
                                  const QString &word)
{
    // sp_dboption serves the servers up to SQL Server 2008 R2; later ones only know
    // ALTER DATABASE, which must not wait for other sessions, as sp_dboption did not.
    if (majorVersion >= kWithoutDbOption) {
        return QStringLiteral("ALTER DATABASE ") + SqlQuote::database(DBName)
            + (on ? QStringLiteral(" SET SINGLE_USER WITH NO_WAIT")
                  : QStringLiteral(" SET MULTI_USER WITH NO_WAIT"));
    }
    return QStringLiteral("sp_dboption ") + SqlQuote::database(DBName)
        + QStringLiteral(",'single user',") + word;
}

// Counts sysprocesses rows for uID, compared in upper case, that have a non-blank net_address. It
// returns true only for three or more such rows, so one or two sessions count as not logged on.
// RetInfo is only ever cleared. An error closes the connection, reports the error and returns
// false.
bool CSql::isLoggedOn(const QString &uID, QString *RetInfo) const
{
    if (RefusedOnEmbedded(QStringLiteral("isLoggedOn")))
        return false;
    AdminConnection conn(*this);
    // A connection that did not open gives false, with no message here.
    if (!conn.opened())
        return false;
    try {
        std::unique_ptr<ado::Recordset> rs =
            conn.Execute(QStringLiteral("select * from sysprocesses where net_address<>' ' and "
                                        "upper(loginame)=")
                         + SqlQuote::text(uID.toUpper()));
        // IsVazio decides whether the result is empty; the counting loop runs only when it reports
        // rows.
        if (globalEDiv().IsVazio(rs.get())) {
            if (RetInfo)
                RetInfo->clear();
            rs->Close();
            conn.Close();
            return false;
        }
        int rows = 0;
        for (; !rs->Eof(); rs->MoveNext())
            ++rows;
        rs->Close();
        conn.Close();
        return rows >= 3;
    } catch (const rt::Error &e) {
        CloseQuietly(conn);
        ReportError(e);
        return false;
    }
}

// Turns single-user mode on and then straight back to multi-user, and returns whether the first
// statement succeeded. The restoring statement runs whatever the first result was, and its own
// result is ignored. A SQLite-backed connection is refused at once.
bool CSql::TrySingleUserMode(ado::Connection &connConnection, const QString &DBName,
                             std::int32_t *ErrorCode, QString *ErrorDescription) const
{
    if (connConnection.backendKind() == QLatin1String("sqlite")) {
        refuseInto(QStringLiteral("TrySingleUserMode"), ErrorCode, ErrorDescription);
        return false;
    }
    try {
        const int version = ServerMajorVersion(connConnection);
        EDiv &e = globalEDiv();
        const bool single = e.RunSQL(
            connConnection, SingleUserStatement(version, DBName, true, QStringLiteral("true")));
        e.RunSQL(connConnection,
                 SingleUserStatement(version, DBName, false, QStringLiteral("false")));
        return single;
    } catch (const rt::Error &e) {
        // A thrown error is copied into whichever out parameters are non-null.
        if (ErrorCode)
            *ErrorCode = e.number();
        if (ErrorDescription)
            *ErrorDescription = e.description();
        return false;
    }
}

// Sets or clears single-user mode with one statement chosen by server version. "True" and "False"
// are used only by the sp_dboption form. Errors go into the out parameters and give false.
bool CSql::SetSingleUserMode(ado::Connection &connConnection, const QString &DBName, bool Setting,
                             std::int32_t &ErrorCode, QString &ErrorDescription) const
{
    if (connConnection.backendKind() == QLatin1String("sqlite")) {
        refuseInto(QStringLiteral("SetSingleUserMode"), &ErrorCode, &ErrorDescription);
        return false;
    }
    try {
        connConnection.Execute(
            SingleUserStatement(ServerMajorVersion(connConnection), DBName, Setting,
                                Setting ? QStringLiteral("True") : QStringLiteral("False")));
        return true;
    } catch (const rt::Error &e) {
        ErrorCode = e.number();
        ErrorDescription = e.description();
        return false;
    }
}

// Kills the server processes whose host name is this workstation and whose database is
// DatabaseName, after trimming. It connects to master with the stored credentials. All matching
// spids are collected first, and the kills are issued only after the record set is closed. If the
// listing fails partway, only the spids already collected are killed.
void CSql::KillAllProcessesInCurrentMachine(const QString &DatabaseName) const
{
    if (RefusedOnEmbedded(QStringLiteral("KillAllProcessesInCurrentMachine")))
        return;
    // The name this workstation's connections give the server as their client host.
    const QString workstation = ado::ConnectionText::workstationName();
    ProgramGlobals &g = globals();
    ado::Connection conn;
    // A failed connection stores its code and text in the program globals, and ReportLastError
    // then reports them.
    if (!CreateDBConnection(conn, g.SqlServer, QStringLiteral("master"), g.SqlLogin, g.SqlPassword,
                            30, &g.UltimoErroNumero, &g.UltimoErroTexto)) {
        ReportLastError();
        return;
    }
    SetInfoInSelEmpresas(QStringLiteral("Kill Proc - Open Processes"));
    QList<std::int32_t> processes;
    try {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select sysprocesses.spid, sysprocesses.status, sysdatabases.name "
                               "from SysProcesses ")
                    + QStringLiteral("Inner Join sysdatabases on sysdatabases.dbid = "
                                     "sysprocesses.dbid ")
                    + QStringLiteral("Where sysprocesses.Hostname=") + SqlQuote::text(workstation)
                    + QStringLiteral(" and SysDatabases.Name=")
                    + SqlQuote::text(rt::trim(DatabaseName)),
                conn, ado::adOpenDynamic, ado::adLockOptimistic);
        if (rs.State() == ado::adStateOpen) {
            SetInfoInSelEmpresas(QStringLiteral("Kill Proc - Open Success"));
            if (!rs.Eof()) {
                SetInfoInSelEmpresas(QStringLiteral("Kill Proc - Procs To Kill"));
                for (; !rs.Eof(); rs.MoveNext()) {
                    const std::int32_t spid = rs.Fields(QStringLiteral("spid")).Value().toInt32();
                    processes.append(spid);
                    SetInfoInSelEmpresas(QStringLiteral("Kill Proc - Load Proc ID= ")
                                         + QString::number(spid));
                }
            }
            rs.Close();
        }
    } catch (const rt::Error &) {
    }
    SetInfoInSelEmpresas(QStringLiteral("Kill Proc - Kill Procs"));
    // Each kill runs on its own, so one failure does not stop the rest.
    for (const std::int32_t spid : processes) {
        SetInfoInSelEmpresas(QStringLiteral("Kill Proc - Killing Proc: ") + QString::number(spid));
        // A process already gone, or this one, is passed over.
        try {
            conn.Execute(QStringLiteral("Kill ") + QString::number(spid));
        } catch (const rt::Error &) {
        }
    }
    CloseQuietly(conn);
}

void CSql::SetInfoInSelEmpresas(const QString &) const { }

// Moves ownership of the connected database to NewOwner through sp_changedbowner. It returns false
// without any change when NewOwner equals LoginName, ignoring case and blanks, or when NewOwner
// already maps to the dbo user. For master, model, msdb or tempdb it returns true but changes
// nothing. Any error is shown in a critical message box and gives false.
bool CSql::ChangeDatabaseOwner(ado::Connection &connToDataBase, QString strDbName,
                               const QString &LoginName, const QString &NewOwner) const
{
    if (RefusedOnEmbedded(QStringLiteral("ChangeDatabaseOwner"), connToDataBase))
        return false;
    if (plainlyEqual(NewOwner, LoginName))
        return false;
    try {
        bool hasUser = false;
        bool owns = false;
        QString userName;
        std::unique_ptr<ado::Recordset> users =
            connToDataBase.Execute(QStringLiteral("sp_helpuser"));
        if (users->State() == ado::adStateOpen) {
            for (; !users->Eof(); users->MoveNext()) {
                const rt::Variant login = users->Fields(QStringLiteral("LoginName")).Value();
                const QString user = fieldText(*users, QStringLiteral("UserName"));
                // Rows with a null login, or with a login other than NewOwner, are skipped. If
                // several rows match, the last one's user name is kept.
                if (login.isNull() || !plainlyEqual(login.toString(), NewOwner))
                    continue;
                hasUser = true;
                userName = user;
                if (plainlyEqual(user, QStringLiteral("dbo")))
                    owns = true;
            }
            users->Close();
        }
        if (owns)
            return false;
        for (const char *system : {"master", "model", "msdb", "tempdb"}) {
            if (plainlyEqual(strDbName, QLatin1String(system)))
                return true;
        }
        // NewOwner's existing database user is dropped before ownership moves.
        if (hasUser)
            connToDataBase.Execute(QStringLiteral("sp_dropuser ") + SqlQuote::name(userName));
        connToDataBase.Execute(QStringLiteral("sp_changedbowner ") + SqlQuote::text(NewOwner));
        return true;
    } catch (const rt::Error &e) {
        rt::messageBox(QString::number(e.number()) + QStringLiteral(" - ") + e.description(),
                       rt::mb::Critical | rt::mb::OkOnly);
        return false;
    }
}

// Asks whether the connection's own login is in sysadmin, and returns true only for a non-null
// value of 1. Query errors are not caught here.
bool CSql::SQL_CheckLoginSysAdmin(ado::Connection &connActiva) const
{
    // Its failures reach the caller: so does the refusal on the embedded database.
    if (connActiva.backendKind() == QLatin1String("sqlite"))
        throw rt::Error(ado::ErrCommandFailed,
                        EmbeddedRefusal(QStringLiteral("SQL_CheckLoginSysAdmin")));
    std::unique_ptr<ado::Recordset> rs =
        connActiva.Execute(QStringLiteral("select IS_SRVROLEMEMBER ('sysadmin') as SysAdmin"));
    bool member = false;
    if (!rs->Eof()) {
        const rt::Variant v = rs->Fields(QStringLiteral("SysAdmin")).Value();
        member = !v.isNull() && v.toInt32() == 1;
    }
    rs->Close();
    return member;
}

// Returns the connection's login from SUser_SName(), or an empty string if that query fails or
// returns no row. Separately, it fills ByRefAccountName from the "account name" column of
// xp_logininfo's current row, and leaves it empty if that call fails. The out parameter is cleared
// first, so it is also empty on the embedded database.
QString CSql::SQL_GetLoginName(ado::Connection &connActiva, QString *ByRefAccountName) const
{
    if (ByRefAccountName)
        ByRefAccountName->clear();
    if (RefusedOnEmbedded(QStringLiteral("SQL_GetLoginName"), connActiva))
        return {};
    QString login;
    try {
        std::unique_ptr<ado::Recordset> rs =
            connActiva.Execute(QStringLiteral("Select SUser_SName() as LoginName"));
        if (!rs->Eof())
            login = fieldText(*rs, QStringLiteral("LoginName"));
        rs->Close();
    } catch (const rt::Error &) {
    }
    try {
        // Without an argument: the Windows accounts and groups with access to the server.
        ado::Recordset accounts;
        accounts.Open(QStringLiteral("xp_logininfo "), connActiva, ado::adOpenDynamic,
                      ado::adLockOptimistic);
        if (ByRefAccountName)
            *ByRefAccountName = fieldText(accounts, QStringLiteral("account name"));
        accounts.Close();
    } catch (const rt::Error &) {
    }
    return login;
}

} // namespace database
