#include "BoundSql.h"

#include "platform/ado/Recordset.h"

namespace BoundSql {

void Execute(ado::Connection &conn, const QString &sql, const QList<rt::Variant> &values)
{
    BoundCommand::execute(conn, sql, values);
}

std::unique_ptr<ado::Recordset> Query(ado::Connection &conn, const QString &sql,
                                      const QList<rt::Variant> &values)
{
    return BoundCommand::query(conn, sql, values);
}

} // namespace BoundSql
