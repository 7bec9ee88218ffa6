// Logins, server and database roles, passwords.
#include "CSql.h"

#include "AdminConnection.h"
#include "EmbeddedDatabases.h"
#include "SqlQuote.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/BusyPointer.h"
#include "util/ProgramGlobals.h"

#include <array>

namespace database {

using namespace util;

namespace {

// Upper-cases and then trims, so "  sa " and "SA" both become "SA"; ValidarLoginSysAdmin uses it
// to compare member names with the login being tested.
QString normalised(const QString &name)
{
    return rt::trim(name.toUpper());
}

} // namespace

// Maps a role index from 0 to 6 to a fixed server role name, so 0 gives "sysadmin" and 6 gives
// "diskadmin". Any index outside that range, negatives included, gives an empty string, and the
// callers then place that empty string between quotes as it is.
QString CSql::GetServerRoleName(std::int32_t ROLE)
{
    static const std::array<const char *, 7> kRoleNames = {
        "sysadmin",     "serveradmin", "setupadmin", "securityadmin",
        "processadmin", "dbcreator",   "diskadmin"};
    return ROLE >= 0 && ROLE < std::int32_t(kRoleNames.size())
        ? QString::fromLatin1(kRoleNames[ROLE])
        : QString();
}

// Uses the same scheme for database roles, with indexes from 0 to 8, so 2 gives "db_datareader".
// An index out of range gives an empty string.
QString CSql::GetDBRoleName(std::int32_t ROLE)
{
    // "db_owner " keeps the blank it always had; the server ignores trailing blanks.
    static const std::array<const char *, 9> kRoleNames = {
        "db_owner ",         "db_accessadmin",    "db_datareader",
        "db_datawriter",     "db_ddladmin",       "db_securityadmin",
        "db_backupoperator", "db_denydatareader", "db_denydatawriter"};
    return ROLE >= 0 && ROLE < std::int32_t(kRoleNames.size())
        ? QString::fromLatin1(kRoleNames[ROLE])
        : QString();
}

// Under integrated security the stored flag is the answer and no query runs. Otherwise it lists
// the members of the sysadmin server role and compares each membername with uID after
// normalised(), stopping at the first match. Errors from the connection or the query reach the
// caller, which is why DeleteLogin wraps its call.
bool CSql::ValidarLoginSysAdmin(QString uID, QString Pwd) const
{
    const ProgramGlobals &g = globals();
    if (g.SqlSegurancaIntegrada)
        return g.SqlLoginSysAdmin;
    // No logins exist on the embedded database, so nobody is an administrator there.
    if (EmbeddedDatabases::isEmbedded(g.SqlServer))
        return false;
    AdminConnection conn(*this);
    // When both arguments are empty, the program's own stored login is the one tested.
    if (uID.isEmpty() && Pwd.isEmpty()) {
        uID = g.SqlLogin;
        Pwd = g.SqlPassword; // takes no part in the test
    }
    std::unique_ptr<ado::Recordset> rs =
        conn.Execute(QStringLiteral("sp_helpsrvrolemember 'sysadmin'"));
    bool member = false;
    // This is a plain linear scan, so an empty member list leaves member false.
    while (!rs->Eof()) {
        if (normalised(rs->Fields(QStringLiteral("membername")).Value().toString())
            == normalised(uID)) {
            member = true;
            break;
        }
        rs->MoveNext();
    }
    rs->Close();
    conn.Close();
    return member;
}

// It refuses on the embedded database, then requires the program's own login to be sysadmin. It
// returns true only when sp_droplogin ran without raising an error.
bool CSql::DeleteLogin(const QString &UIDtoDelete) const
{
    if (RefusedOnEmbedded(QStringLiteral("DeleteLogin")))
        return false;
    const ProgramGlobals &g = globals();
    AdminConnection conn(*this);
    bool allowed = false;
    try {
        // An error during the check is swallowed, so it counts as not allowed and leads to the
        // refusal message instead of escaping.
        allowed = ValidarLoginSysAdmin(g.SqlLogin, g.SqlPassword);
    } catch (const rt::Error &) {
    }
    if (!allowed) {
        CloseQuietly(conn);
        ShowRefusal(QStringLiteral("Sem Permissão para eliminar o Utilizador"));
        return false;
    }
    bool dropped = false;
    {
        // The busy pointer lives only for this block, which covers the drop and the close.
        const BusyPointer busy;
        try {
            conn.Execute(QStringLiteral("sp_droplogin ") + SqlQuote::text(UIDtoDelete));
            dropped = true;
        } catch (const rt::Error &) {
            // A login the server refuses to drop is no success.
        }
        CloseQuietly(conn);
    }
    return dropped;
}

// Runs three statements in this order: it adds the login, maps it to a database user of the same
// name on the admin connection's database, and puts it in the server role given by ROLE. A blank
// or all-space password is refused before any connection opens. Any failure reports the error and
// returns false.
bool CSql::CreateLogin(const QString &uID, const QString &Pwd, std::int32_t ROLE) const
{
    if (rt::trim(Pwd).isEmpty()) {
        ShowRefusal(QStringLiteral("A Password tem que ser preenchida !"));
        return false;
    }
    if (RefusedOnEmbedded(QStringLiteral("CreateLogin")))
        return false;
    try {
        const BusyPointer busy;
        AdminConnection conn(*this);
        // The login is quoted once and used as both the login name and the user name.
        const QString login = SqlQuote::text(uID);
        conn.Execute(QStringLiteral("sp_addlogin ") + login + QStringLiteral(" , ")
                     + SqlQuote::text(Pwd));
        conn.Execute(QStringLiteral("sp_adduser ") + login + QStringLiteral(" , ") + login);
        conn.Execute(QStringLiteral("sp_addsrvrolemember ") + login + QStringLiteral(" , '")
                     + GetServerRoleName(ROLE) + QLatin1Char('\''));
        conn.Close();
        return true;
    } catch (const rt::Error &e) {
        // The password is masked out of the server's message, so the reported text does not carry
        // it.
        ReportError(rt::Error(e.number(), SqlQuote::masked(e.description(), {Pwd})));
        return false;
    }
}

// Accao 1 adds uID to the server role and any other value drops it. The caller's stored login must
// be sysadmin; if it is not, the connection is closed and false is returned.
bool CSql::SetServerRoleMember(const QString &uID, std::int32_t ROLE, std::int32_t Accao) const
{
    if (RefusedOnEmbedded(QStringLiteral("SetServerRoleMember")))
        return false;
    const ProgramGlobals &g = globals();
    try {
        AdminConnection conn(*this);
        if (!ValidarLoginSysAdmin(g.SqlLogin, g.SqlPassword)) {
            ShowRefusal();
            CloseQuietly(conn);
            return false;
        }
        // The server role procedures are run from master.
        conn.Execute(QStringLiteral("use master"));
        const BusyPointer busy;
        const QString role = GetServerRoleName(ROLE);
        conn.Execute((Accao == 1 ? QStringLiteral("sp_addsrvrolemember ")
                                 : QStringLiteral("sp_dropsrvrolemember "))
                     + SqlQuote::text(uID) + QStringLiteral(" , '") + role + QLatin1Char('\''));
        conn.Close();
        return true;
    } catch (const rt::Error &e) {
        ReportPlainly(e);
        return false;
    }
}

// Works like SetServerRoleMember but for a database role in DBName. The admin connection opens on
// DBName, and a use statement switches to it again before the role procedure runs.
bool CSql::SetDBRoleMember(const QString &DBName, const QString &uID, std::int32_t ROLE,
                           std::int32_t Accao) const
{
    if (RefusedOnEmbedded(QStringLiteral("SetDBRoleMember")))
        return false;
    try {
        AdminConnection conn(*this, DBName);
        if (!ValidarLoginSysAdmin()) {
            ShowRefusal();
            CloseQuietly(conn);
            return false;
        }
        conn.Execute(QStringLiteral("use ") + SqlQuote::database(DBName));
        const BusyPointer busy;
        // Role first, member second.
        conn.Execute((Accao == 1 ? QStringLiteral("sp_addrolemember '")
                                 : QStringLiteral("sp_droprolemember '"))
                     + GetDBRoleName(ROLE) + QStringLiteral("' , ") + SqlQuote::text(uID));
        conn.Close();
        return true;
    } catch (const rt::Error &e) {
        ReportPlainly(e);
        return false;
    }
}

// With a blank old password, it passes NULL as the old password and always names uID. Otherwise it
// passes the old and new passwords, and appends uID only when UseLoginName is set. For example,
// old "a", new "b" and UseLoginName false give sp_password followed by the two quoted passwords
// only.
bool CSql::ChangePassword(const QString &uID, const QString &oldPWD, const QString &newPWD,
                          bool UseLoginName) const
{
    if (RefusedOnEmbedded(QStringLiteral("ChangePassword")))
        return false;
    try {
        const BusyPointer busy;
        AdminConnection conn(*this);
        QString statement;
        if (rt::trim(oldPWD).isEmpty()) {
            statement = QStringLiteral("sp_password NULL , ") + SqlQuote::text(newPWD)
                + QStringLiteral(" , ") + SqlQuote::text(uID);
        } else {
            statement = QStringLiteral("sp_password ") + SqlQuote::text(oldPWD)
                + QStringLiteral(" , ") + SqlQuote::text(newPWD);
            // Without the login name the password changed is the connection's own.
            if (UseLoginName)
                statement += QStringLiteral(" , ") + SqlQuote::text(uID);
        }
        conn.Execute(statement);
        conn.Close();
        return true;
    } catch (const rt::Error &e) {
        // Both passwords are masked out of the message before it is shown.
        ReportPlainly(rt::Error(e.number(), SqlQuote::masked(e.description(), {oldPWD, newPWD})));
        return false;
    }
}

// Returns true only if a fresh connection to DBName opens with uID and Pwd within 15 seconds. An
// error while opening gives false with no message. An error while closing is shown only when
// ShowMsg is set, and it still counts as success because the login was already accepted.
bool CSql::ValidateLogin(const QString &uID, const QString &Pwd, const QString &DBName,
                         bool ShowMsg) const
{
    const ProgramGlobals &g = globals();
    // True would mean a login nobody checked.
    if (EmbeddedDatabases::isEmbedded(g.SqlServer))
        return false;
    ado::Connection conn;
    // The server's own login check, also under integrated security: the Windows account
    // would otherwise open the connection whatever uID and Pwd say.
    const QString text = ConnectionText(false, g.SqlServer, DBName, uID);
    try {
        if (!g.AppPath.isEmpty())
            conn.setProgramFolder(g.AppPath);
        conn.setConnectionTimeout(15);
        conn.setConnectionString(text);
        // The password is passed as an Open argument; it is not part of the connection text.
        conn.Open(QString(), QString(), Pwd, -1);
    } catch (const rt::Error &) {
        return false;
    }
    try {
        conn.Close();
    } catch (const rt::Error &e) {
        if (ShowMsg)
            ReportError(rt::Error(e.number(), SqlQuote::masked(e.description(), {Pwd})));
    }
    return true;
}

} // namespace database
