#pragma once

#include "runtime/RtError.h"

#include "runtime/Variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ado {
class Connection;
class Recordset;
} // namespace ado

namespace database {

class AdminConnection;
class LoginListView;

// The database class: opens SQL Server connections (and the embedded database that
// stands in for one) and administers logins, roles, databases, users and schema objects.
// Its only state is the table lock's connection; one instance lives in
// globals().GlobalCSql.
//
// The administration statements have no parameters on the server: names go in as plain
// identifiers or bracket-quoted, texts as N'…' literals (SqlQuote). On the embedded
// database the members that need a server refuse, naming themselves.
class CSql
{
public:
    // Opens the main database for the login lists: the windows pass the opening that
    // offers to retry; quietly OpenDBConnection otherwise.
    using MainDatabaseOpener = std::function<bool(ado::Connection &, std::int32_t &, QString &)>;
    // Receives each database name DeleteUserFromAllDatabases walks (a status-bar panel).
    using StatusPanel = std::function<void(const QString &)>;

    CSql();
    virtual ~CSql();
    CSql(const CSql &) = delete;
    CSql &operator=(const CSql &) = delete;

    // The provider connection text; the password never stands in it. Empty, which opens
    // nothing, when a value holds ';', '=', a brace or a control character: pasted in, it
    // would add keys of its own.
    static QString ConnectionText(bool integratedSecurity, const QString &server,
                                  const QString &database, const QString &login);

    // Opens connServer (created by the caller, not open). On failure fills errCode and
    // errDescription and returns false; never shows anything and never raises.
    bool CreateDBConnection(ado::Connection &connServer, const QString &Server = {},
                            const QString &dDataBase = {}, const QString &uID = {},
                            const QString &Pwd = {}, std::int32_t lngTimeOut = 0,
                            std::int32_t *errCode = nullptr,
                            QString *errDescription = nullptr) const;

    // Failure messages of the members' error modes.
    static const QString &RefusalMessage(); // "Sem Permissão para executar esta operação"
    static void ShowRefusal(const QString &message = RefusalMessage());
    static void ReportError(const rt::Error &e); // number, carriage return, description
    static void ReportPlainly(const rt::Error &e); // number and description, no icon

    // -- schema helpers (CSql_schema.cpp) --
    // Table names may have up to three dotted parts, each quoted as the server needs it
    // (ObjectName); a name that cannot be quoted is refused with a message and the member
    // returns its failure value without sending anything.
    // Whether a name is a plain ASCII identifier (callers that paste names of their own).
    static bool IsIdentifier(const QString &name);
    // A name as a LIKE pattern of the server's catalogue procedures ("_" -> "[_]").
    static QString LikeLiteral(const QString &name);

    bool SQLCheckField(ado::Connection &conn, const QString &strTable,
                       const QString &strField) const;
    bool SQLCheckTable(ado::Connection &conn, const QString &strTable) const;
    bool SQLCreateTable(ado::Connection &conn, const QString &strTable) const;
    rt::Variant SQLAddField(ado::Connection &conn, const QString &strTable, const QString &strField,
                            const QString &strTypes = {}) const;
    rt::Variant SQLChangeField(ado::Connection &conn, const QString &strTable,
                               const QString &strField, const QString &strTypes = {}) const;
    rt::Variant SQLCreateIndex(ado::Connection &conn, const QString &strName,
                               const QString &strTable, const QString &strFields,
                               bool blnUnique = false) const;
    bool SQLCheckIndex(ado::Connection &conn, const QString &strTable,
                       const QString &strIndexName) const;
    bool SQLDropField(ado::Connection &connActiva, const QString &Table, const QString &Column,
                      std::int32_t *errC = nullptr, QString *errD = nullptr) const;
    // Runs one statement on a fresh connection to DBName; the record set comes back
    // closed with its connection, or nothing when the connection did not open.
    std::unique_ptr<ado::Recordset> ExecutaSQL(const QString &DBName, const QString &strSQL) const;

    // -- logins, roles and passwords (CSql_logins.cpp) --
    // Whether uID (default: the program-wide login) is in the server role sysadmin. Failures
    // reach the caller; false on the embedded database, which has no logins.
    bool ValidarLoginSysAdmin(QString uID = {}, QString Pwd = {}) const;
    bool DeleteLogin(const QString &UIDtoDelete) const;
    bool CreateLogin(const QString &uID, const QString &Pwd, std::int32_t ROLE) const;
    bool SetServerRoleMember(const QString &uID, std::int32_t ROLE, std::int32_t Accao) const;
    bool SetDBRoleMember(const QString &DBName, const QString &uID, std::int32_t ROLE,
                         std::int32_t Accao) const;
    bool ChangePassword(const QString &uID, const QString &oldPWD, const QString &newPWD,
                        bool UseLoginName = false) const;
    // Whether these credentials open a connection (always with the server's own login
    // check, also under integrated security). Nothing shown for a refused login.
    bool ValidateLogin(const QString &uID, const QString &Pwd, const QString &DBName = {},
                       bool ShowMsg = false) const;

    // -- databases (CSql_databases.cpp) --
    // rtfScript: the creation script (batches separated by "GO" lines), when there is one; its
    // batches run in order and the first that fails ends the creation, named in the report.
    bool CreateDatabase(const QString &DBName, const std::optional<QString> &rtfScript = {},
                        const QString &Codigo = {}, const QString &Descricao = {},
                        std::int16_t AcessoPrincipal = 0,
                        std::int16_t AcessoIndependente = 0) const;
    bool OLD_CreateStoredProcedures(const QString &DBName, const QString &rtfScript) const;
    bool DeleteDatabase(const QString &DBName, const QString &Codigo = {}) const;
    // False both for a database that is not there (*ByRefNaoSeSabe false) and for a
    // server that could not be asked (*ByRefNaoSeSabe true).
    bool CheckDatabase(const QString &DBName, bool *ByRefNaoSeSabe = nullptr) const;
    // The configuration database of companies, whose `empresas` rows DeleteDatabase
    // removes: the setting "CompaniesDatabase" of the section "Database".
    static QString CompaniesDatabase();

    // -- database users (CSql_users.cpp) --
    bool RequestLoginID(bool Admin = false) const;
    bool RevokeAccess(const QString &DBName, const QString &uID) const;
    bool GrantAcess(const QString &DBName, const QString &uID) const;
    bool DropUserFromDB(const QString &DBName, const QString &uID) const;
    bool CheckUserInDB(const QString &DBName, const QString &uID) const;
    bool DeleteUserFromAllDatabases(const QString &uID, const StatusPanel &Info = {}) const;
    // The server's built-in administrator login, new owner of the databases a removed
    // login owned.
    static QString SystemAdministratorLogin();

    // -- lists of logins (CSql_loginlists.cpp) --
    bool LoadUsersToListView(LoginListView &lvwList, const MainDatabaseOpener &open = {}) const;
    bool OldLoadUsersToListview(LoginListView &lvwList) const;

    // -- backup and restore (CSql_backup.cpp) --
    // The result is always Empty: failures are shown.
    rt::Variant BackUpDatabase(const QString &strServer, const QString &strDatabase,
                               const QString &strUid, const QString &strPwd) const;
    void RestoreSQLDatabase(const QString &strServer, const QString &strDatabase,
                            const QString &strUid, const QString &strPwd,
                            const QString &strPath = {}) const;
    // The backup folder beside the folder of a data file (trailing separator included).
    static QString BackupFolderOf(const QString &dataFilePath);

    // -- table lock (CSql_lock.cpp) --
    // The lock holds its own connection to the main database from ActivaLock until
    // DesActivaLock commits; each appends "_" to the caller's name.
    bool ActivaLock(QString &strTabela);
    rt::Variant DesActivaLock(QString &strTabela);
    bool SQLCheckLock(QString &strTable) const;

    // -- scripts and stored procedures (CSql_scripts.cpp) --
    // Runs the script's batches in order and stops at the first that fails, naming it.
    bool RunScript(const QString &DBName, const QString &rtfScript) const;
    // True only when listing, every drop and every creation succeeded.
    bool CreateStoredProcedures(ado::Connection &connActiva, QString strToCreate) const;

    // -- table structure scripts (CSql_structure.cpp) --
    QString CreateFieldList(ado::Recordset &rstRecordset, const QString &strFieldSep = {},
                            const QString &ExcludeFields = {}) const;
    QString DuplicateStructure(const QString &strServer, const QString &strLogin,
                               const QString &strPwd, const QString &strDatabase,
                               const QString &strTable, const QString &strDestinTable) const;

    // -- server processes, single-user mode and ownership (CSql_processes.cpp) --
    bool isLoggedOn(const QString &uID, QString *RetInfo = nullptr) const;
    bool TrySingleUserMode(ado::Connection &connConnection, const QString &DBName,
                           std::int32_t *ErrorCode = nullptr,
                           QString *ErrorDescription = nullptr) const;
    bool SetSingleUserMode(ado::Connection &connConnection, const QString &DBName, bool Setting,
                           std::int32_t &ErrorCode, QString &ErrorDescription) const;
    void KillAllProcessesInCurrentMachine(const QString &DatabaseName) const;
    // Receives the kill loop's status texts; shows nothing here.
    virtual void SetInfoInSelEmpresas(const QString &strMessage) const;
    bool ChangeDatabaseOwner(ado::Connection &connToDataBase, QString strDbName,
                             const QString &LoginName = {}, const QString &NewOwner = {}) const;
    bool SQL_CheckLoginSysAdmin(ado::Connection &connActiva) const;
    QString SQL_GetLoginName(ado::Connection &connActiva,
                             QString *ByRefAccountName = nullptr) const;

    // The refusal of a member that needs a server, on the embedded database.
    static QString EmbeddedRefusal(const QString &member);

private:
    // Fixed role names by number; empty for other numbers.
    static QString GetDBRoleName(std::int32_t ROLE);
    static QString GetServerRoleName(std::int32_t ROLE);
    // Shows the refusal and returns true when server names the embedded database.
    static bool RefusedOnEmbedded(const QString &member, const QString &server);
    static bool RefusedOnEmbedded(const QString &member);
    static bool RefusedOnEmbedded(const QString &member, ado::Connection &conn);
    static void ReportLastError(); // UltimoErroNumero, carriage return, UltimoErroTexto
    // Opens conn like CreateDBConnection; a failure raises its number and text.
    void OpenOrRaise(ado::Connection &conn, const QString &server, const QString &database,
                     const QString &login, const QString &password, std::int32_t timeout) const;
    // Closes a member's own connection when it is open; a failure to close is ignored.
    static void CloseQuietly(ado::Connection &conn);
    // The major version the server reports (0 when it does not say).
    static int ServerMajorVersion(ado::Connection &conn);
    // The statement that switches single-user mode on or off; word is the option value
    // the older servers' procedure receives.
    static QString SingleUserStatement(int majorVersion, const QString &DBName, bool on,
                                       const QString &word);
    bool CreateDatabaseOnEmbedded(const QString &DBName,
                                  const std::optional<QString> &script) const;
    bool DeleteDatabaseOnEmbedded(const QString &DBName, const QString &Codigo) const;
    void BackUpOnEmbedded(const QString &strServer, const QString &strDatabase) const;
    void RestoreOnEmbedded(const QString &strServer, const QString &strDatabase,
                           const QString &strPath) const;

    std::unique_ptr<AdminConnection> m_lockConnection;

    bool CheckExists(ado::Connection &conn, const QString &sql) const;
    static bool RunQuietly(ado::Connection &conn, const QString &sql);
    static rt::Variant AlterColumn(ado::Connection &conn, const QString &table, const QString &verb,
                                   const QString &field, const QString &types);
};

} // namespace database
