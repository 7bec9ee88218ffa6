#pragma once

#include "runtime/Variant.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace ado {
class Connection;
class Recordset;
} // namespace ado

namespace util {

// Statements of the utility library whose values come from callers or from the database:
// the values travel bound to the "?" marks of the text, in order, never inside it. Texts
// are bound as wide texts and never as Null (an empty text is stored as ''), bytes as
// binary. Failures raise rt::Error with the provider's number and text.
namespace BoundCommand {

// The rows of a query as a read-only record set.
std::unique_ptr<ado::Recordset> query(ado::Connection &conn, const QString &sql,
                                      const QList<rt::Variant> &values);
// Runs a statement that returns no rows; the result is the number of rows it touched.
qint64 execute(ado::Connection &conn, const QString &sql, const QList<rt::Variant> &values);
// The number a count query gives in the first column of its first row; none without a row.
std::optional<qint64> count(ado::Connection &conn, const QString &sql,
                            const QList<rt::Variant> &values = {});

} // namespace BoundCommand

} // namespace util
