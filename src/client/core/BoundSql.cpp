#include "BoundSql.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Backend.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

namespace BoundSql {

namespace {

ado::BoundValue bound(const rt::Variant &value)
{
    ado::BoundValue b;
    b.value = value;
    switch (value.type()) {
    case rt::Variant::Type::Bytes:
        b.type = ado::adLongVarBinary;
        break;
    case rt::Variant::Type::Integer:
    case rt::Variant::Type::Long:
        b.type = ado::adInteger;
        break;
    case rt::Variant::Type::String:
        b.value = Text(value.toString());
        b.type = ado::adVarChar;
        break;
    default:
        break;
    }
    return b;
}

} // namespace

rt::Variant Text(const QString &text)
{
    // A null string would be bound as Null.
    QString t = QStringLiteral("");
    t += text;
    return rt::Variant(t);
}

QList<ado::ResultTable> Execute(ado::Connection &conn, const QString &sql,
                                const QList<rt::Variant> &values)
{
    QList<ado::BoundValue> binds;
    binds.reserve(values.size());
    for (const rt::Variant &v : values)
        binds.append(bound(v));
    return conn.session()->execute(sql, binds);
}

std::unique_ptr<ado::Recordset> Query(ado::Connection &conn, const QString &sql,
                                      const QList<rt::Variant> &values)
{
    auto rs = std::make_unique<ado::Recordset>();
    rs->attach(Execute(conn, sql, values), conn.session(), ado::adOpenForwardOnly,
               ado::adLockReadOnly, QString());
    return rs;
}

} // namespace BoundSql
