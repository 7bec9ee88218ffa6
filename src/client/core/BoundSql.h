#pragma once

#include "runtime/Variant.h"

#include <QList>
#include <QString>
#include <memory>

namespace ado {
class Connection;
class Recordset;
} // namespace ado

// Statements of the transfer cycles whose values come from outside (remote file names,
// headers, rows): the values travel bound to the statement's "?" marks, in order, never
// inside its text. Failures raise rt::Error with the provider's number and text.
namespace BoundSql {

// Runs a statement that returns no rows.
void Execute(ado::Connection &conn, const QString &sql, const QList<rt::Variant> &values);

// The rows of a query, read whole into a read-only record set.
std::unique_ptr<ado::Recordset> Query(ado::Connection &conn, const QString &sql,
                                      const QList<rt::Variant> &values);

// A text value that is stored as '' when empty, never as Null.
rt::Variant Text(const QString &text);

} // namespace BoundSql
