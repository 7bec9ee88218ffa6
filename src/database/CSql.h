#pragma once

#include "runtime/RtError.h"

#include "runtime/Variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace ado {
class Connection;
class Recordset;
} // namespace ado

// The database class: opens SQL Server connections (and the embedded database that
// stands in for one) and administers schema objects. It holds no state; one instance
// lives in globals().GlobalCSql.
class CSql
{
public:
    // The provider connection text; the password never stands in it.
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

    // The common way members open their own connection: program-wide server, login and
    // password, 30 seconds; the result is not an error (statements then fail).
    bool OpenOwnConnection(ado::Connection &conn,
                           const QString &database = QStringLiteral("master")) const;

    // -- schema helpers (CSql_schema.cpp) --
    // Names put into statements must be plain identifiers; otherwise the member returns
    // its failure value and sends nothing.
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

private:
    bool CheckExists(ado::Connection &conn, const QString &sql) const;
    static bool RunQuietly(ado::Connection &conn, const QString &sql);
    static rt::Variant AlterColumn(ado::Connection &conn, const QString &table, const QString &verb,
                                   const QString &field, const QString &types);
};
