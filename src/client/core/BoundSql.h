#pragma once

#include "util/BoundCommand.h"

#include <optional>

// Statements of the transfer cycles whose values come from outside (remote file names,
// headers, rows): bound as the utility library binds them (BoundCommand), so an empty text
// is stored as '' and never as Null.
namespace BoundSql {

// Runs a statement that returns no rows.
void Execute(ado::Connection &conn, const QString &sql, const QList<rt::Variant> &values);

// The rows of a query, read whole into a read-only record set.
std::unique_ptr<ado::Recordset> Query(ado::Connection &conn, const QString &sql,
                                      const QList<rt::Variant> &values);

// The number a count query gives in the first column of its first row; none without a row.
std::optional<qint64> Count(ado::Connection &conn, const QString &sql,
                            const QList<rt::Variant> &values = {});

} // namespace BoundSql
