/*
 * Thin wrappers over BoundCommand. Count reads the first field of the first row as a double and
 * cuts it to an integer: a field holding 7 gives 7, and a query with no row gives nullopt.
 */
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

std::optional<qint64> Count(ado::Connection &conn, const QString &sql,
                            const QList<rt::Variant> &values)
{
    const std::unique_ptr<ado::Recordset> rs = Query(conn, sql, values);
    if (rs->Eof())
        return std::nullopt;
    return qint64(rs->Fields(0).Value().toDouble());
}

} // namespace BoundSql
