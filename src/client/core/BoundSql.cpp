#include "BoundSql.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"

namespace BoundSql {

namespace {

std::unique_ptr<ado::Recordset> run(ado::Connection &conn, const QString &sql,
                                    const QList<rt::Variant> &values, int options)
{
    ado::Command cmd;
    cmd.setActiveConnection(&conn);
    cmd.setCommandText(sql);
    cmd.setCommandType(ado::adCmdText);
    for (const rt::Variant &v : values) {
        switch (v.type()) {
        case rt::Variant::Type::Bytes:
            cmd.Parameters().append(ado::Command::CreateParameter(
                {}, ado::adLongVarBinary, ado::adParamInput, v.toBytes().size(), v));
            break;
        case rt::Variant::Type::String:
            cmd.Parameters().append(ado::Command::CreateParameter(
                {}, ado::adVarChar, ado::adParamInput, v.toString().size(), Text(v.toString())));
            break;
        default:
            cmd.Parameters().append(
                ado::Command::CreateParameter({}, ado::adEmpty, ado::adParamInput, 0, v));
            break;
        }
    }
    return cmd.Execute(nullptr, options);
}

} // namespace

rt::Variant Text(const QString &text)
{
    // A null string would be bound as Null.
    QString t = QStringLiteral("");
    t += text;
    return rt::Variant(t);
}

void Execute(ado::Connection &conn, const QString &sql, const QList<rt::Variant> &values)
{
    run(conn, sql, values, ado::adExecuteNoRecords);
}

std::unique_ptr<ado::Recordset> Query(ado::Connection &conn, const QString &sql,
                                      const QList<rt::Variant> &values)
{
    return run(conn, sql, values, ado::adOptionUnspecified);
}

} // namespace BoundSql
