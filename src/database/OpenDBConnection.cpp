/*
 * Opens the connection through the program-wide CSql object with the global server, database,
 * login and password and a 30-second timeout, raising ErrObjectNotSet when that object is missing.
 */
#include "OpenDBConnection.h"

#include "CSql.h"
#include "util/ProgramGlobals.h"

namespace database {

using namespace util;

bool OpenDBConnection(ado::Connection &connection, std::int32_t &errorNumber, QString &errorText)
{
    const ProgramGlobals &g = globals();
    if (!g.GlobalCSql)
        throw rt::Error(rt::ErrObjectNotSet);
    return g.GlobalCSql->CreateDBConnection(connection, g.SqlServer, g.SqlDatabase, g.SqlLogin,
                                            g.SqlPassword, 30, &errorNumber, &errorText);
}

} // namespace database
