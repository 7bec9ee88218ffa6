#pragma once

#include "runtime/RtError.h"

#include <QString>
#include <cstdint>

namespace ado {
class Connection;
}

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
};
