// Database users of a login: grant, revoke, drop, check, remove from every database.
#include "CSql.h"

#include "AdminConnection.h"
#include "SqlQuote.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/Strings.h"
#include "util/BusyPointer.h"
#include "util/ProgramGlobals.h"

namespace database {

using namespace util;

namespace {

// Runs each statement in turn; a failing one is skipped. True when all succeeded.
bool runEach(ado::Connection &conn, const QStringList &statements)
{
    // Every statement is tried even after a failure, so a failed "use" still lets the later
    // statements run in whatever database the connection is on.
    bool all = true;
    for (const QString &statement : statements) {
        try {
            conn.Execute(statement);
        } catch (const rt::Error &) {
            all = false;
        }
    }
    return all;
}

// Names as the ownership test compares them: blanks around removed, case ignored.
bool plainlyEqual(const QString &a, const QString &b)
{
    // For example, " DBO " equals "dbo".
    return rt::trim(a).toLower() == rt::trim(b).toLower();
}

// Whether the listed owner (the login of the user "dbo") of the connection's database
// is the login.
bool ownedBy(ado::Connection &conn, const QString &login)
{
    // Scans every row of sp_helpuser. The login owns the database when a row has user dbo and a
    // non-null login name equal to it. An error from Execute reaches the caller.
    std::unique_ptr<ado::Recordset> rs = conn.Execute(QStringLiteral("sp_helpuser"));
    bool owner = false;
    // The state test sits in the loop condition, so a result that is not open gives false.
    while (rs->State() == ado::adStateOpen && !rs->Eof()) {
        const rt::Variant loginName = rs->Fields(QStringLiteral("LoginName")).Value();
        if (plainlyEqual(rs->Fields(QStringLiteral("UserName")).Value().toString(),
                         QStringLiteral("dbo"))
            && !loginName.isNull() && plainlyEqual(loginName.toString(), login))
            owner = true;
        rs->MoveNext();
    }
    return owner;
}

} // namespace

QString CSql::SystemAdministratorLogin()
{
    // The login that takes over databases in DeleteUserFromAllDatabases.
    return QStringLiteral("sa");
}

bool CSql::RequestLoginID(bool) const
{
    // Always false; the argument is ignored.
    return false;
}

bool CSql::GrantAcess(const QString &DBName, const QString &uID) const
{
    // Grants access and then adds the user to three roles. Each statement stands alone, so the
    // roles are still tried after a failed grant. The result is false either way.
    if (RefusedOnEmbedded(QStringLiteral("GrantAcess")))
        return false;
    AdminConnection conn(*this, DBName);
    const BusyPointer busy;
    const QString user = SqlQuote::text(uID);
    runEach(conn,
            {QStringLiteral("use ") + SqlQuote::database(DBName),
             QStringLiteral("sp_grantdbaccess ") + user,
             QStringLiteral("sp_addrolemember 'db_datawriter',") + user,
             QStringLiteral("sp_addrolemember 'db_datareader',") + user,
             QStringLiteral("sp_addrolemember 'db_owner',") + user});
    CloseQuietly(conn);
    return false;
}

bool CSql::RevokeAccess(const QString &DBName, const QString &uID) const
{
    if (RefusedOnEmbedded(QStringLiteral("RevokeAccess")))
        return false;
    AdminConnection conn(*this, DBName);
    const BusyPointer busy;
    const QString user = SqlQuote::text(uID);
    // Run on its own, so a failed "use" does not change the result.
    runEach(conn, {QStringLiteral("use ") + SqlQuote::database(DBName)});
    // The result tells whether the access was revoked; the role statements after it
    // fail once the user is gone, as they always did.
    const bool revoked = runEach(conn, {QStringLiteral("sp_revokedbaccess ") + user});
    runEach(conn,
            {QStringLiteral("sp_droprolemember 'db_datawriter',") + user,
             QStringLiteral("sp_droprolemember 'db_datareader',") + user,
             QStringLiteral("sp_droprolemember 'db_owner',") + user});
    return revoked;
}

bool CSql::DropUserFromDB(const QString &DBName, const QString &uID) const
{
    if (RefusedOnEmbedded(QStringLiteral("DropUserFromDB")))
        return false;
    AdminConnection conn(*this, DBName);
    const BusyPointer busy;
    runEach(conn,
            {QStringLiteral("use ") + SqlQuote::database(DBName),
             QStringLiteral("sp_dropuser ") + SqlQuote::text(uID)});
    CloseQuietly(conn);
    // Returns false whether or not the user was dropped.
    return false;
}

bool CSql::CheckUserInDB(const QString &DBName, const QString &uID) const
{
    if (RefusedOnEmbedded(QStringLiteral("CheckUserInDB")))
        return false;
    AdminConnection conn(*this, DBName);
    // A connection that did not open gives false, as does an error or no matching row.
    if (!conn.opened())
        return false;
    try {
        conn.Execute(QStringLiteral("use ") + SqlQuote::database(DBName));
        std::unique_ptr<ado::Recordset> rs =
            conn.Execute(QStringLiteral("sp_helpuser ") + SqlQuote::text(uID));
        bool found = false;
        // Both sides are uppercased and trimmed, so a login "joe " matches the ID "JOE".
        const QString wanted = rt::trim(uID.toUpper());
        while (!rs->Eof()) {
            const rt::Variant login = rs->Fields(QStringLiteral("loginname")).Value();
            if (!login.isNull() && rt::trim(login.toString().toUpper()) == wanted) {
                found = true;
                break;
            }
            rs->MoveNext();
        }
        // Reached after an early break as well, so the record set is always closed on success.
        rs->Close();
        conn.Close();
        return found;
    } catch (const rt::Error &) {
        return false;
    }
}

bool CSql::DeleteUserFromAllDatabases(const QString &uID, const StatusPanel &Info) const
{
    // Each database from SysDataBases is shown to Info and opened with the program's own
    // credentials (timeout 30). An owned database passes to sa before the user is dropped. The
    // user is dropped only where CheckUserInDB finds it; that check opens its own connection.
    // Returns false in every case.
    if (RefusedOnEmbedded(QStringLiteral("DeleteUserFromAllDatabases")))
        return false;
    const ProgramGlobals &g = globals();
    AdminConnection conn(*this);
    std::unique_ptr<ado::Recordset> rs;
    try {
        rs = conn.Execute(QStringLiteral("Select Name from SysDataBases"));
        while (!rs->Eof()) {
            const rt::Variant name = rs->Fields(QStringLiteral("name")).Value();
            // Advances before the work, so skipping a Null name or a failed connection still moves
            // on.
            rs->MoveNext();
            if (name.isNull())
                continue;
            const QString database = name.toString();
            if (Info)
                Info(database);
            ado::Connection further;
            if (!CreateDBConnection(further, g.SqlServer, database, g.SqlLogin, g.SqlPassword, 30))
                continue;
            // Only a database the login owns is handed to the administrator.
            bool owns = false;
            try {
                // When the user list cannot be read, the database counts as not owned.
                owns = ownedBy(further, uID);
            } catch (const rt::Error &) {
            }
            if (owns)
                ChangeDatabaseOwner(further, database, uID, SystemAdministratorLogin());
            if (CheckUserInDB(database, uID))
                runEach(further, {QStringLiteral("sp_Dropuser ") + SqlQuote::text(uID)});
            CloseQuietly(further);
        }
        // An error anywhere in the walk skips the remaining databases; the connection is closed
        // after the try block.
        rs->Close();
    } catch (const rt::Error &) {
        // A list that cannot be read ends the walk.
    }
    CloseQuietly(conn);
    return false;
}

} // namespace database
