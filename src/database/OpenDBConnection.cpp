#include "OpenDBConnection.h"

#include "CSql.h"
#include "util/ProgramGlobals.h"

bool OpenDBConnection(ado::Connection &connection, std::int32_t &errorNumber, QString &errorText)
{
    const ProgramGlobals &g = globals();
    if (!g.GlobalCSql)
        throw rt::Error(91, QStringLiteral("Object variable or With block variable not set"));
    return g.GlobalCSql->CreateDBConnection(connection, g.SqlServer, g.SqlDatabase, g.SqlLogin,
                                            g.SqlPassword, 30, &errorNumber, &errorText);
}
