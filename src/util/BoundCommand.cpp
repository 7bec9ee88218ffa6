/*
 * Binds caller values to the "?" marks of a text command and runs it on the given connection.
 * query, execute and count all go through run, and differ only in the execution option they pass
 * and in what they hand back.
 */
#include "BoundCommand.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"

namespace util {

namespace BoundCommand {

namespace {

std::unique_ptr<ado::Recordset> run(ado::Connection &conn, const QString &sql,
                                    const QList<rt::Variant> &values, int options,
                                    qint64 *recordsAffected = nullptr)
{
    // A fresh command is built on each call. Parameters are appended in the order of values, so
    // the first value fills the first "?", the second the second, and so on.
    ado::Command cmd;
    cmd.setActiveConnection(&conn);
    cmd.setCommandText(sql);
    cmd.setCommandType(ado::adCmdText);
    for (const rt::Variant &v : values) {
        switch (v.type()) {
        case rt::Variant::Type::String: {
            // An empty text is stored as '', as the statements always wrote it.
            const QString text = v.toString().isNull() ? QStringLiteral("") : v.toString();
            // The declared size is the text's length in UTF-16 units: "abc" is declared with size
            // 3.
            cmd.Parameters().append(ado::Command::CreateParameter(
                {}, ado::adVarWChar, ado::adParamInput, text.size(), rt::Variant(text)));
            break;
        }
        case rt::Variant::Type::Bytes:
            // Bytes are declared as long binary, with the byte count as their size.
            cmd.Parameters().append(ado::Command::CreateParameter(
                {}, ado::adLongVarBinary, ado::adParamInput, v.toBytes().size(), v));
            break;
        default:
            // Any other type goes with adEmpty and size 0, so no type or size is declared for it.
            cmd.Parameters().append(
                ado::Command::CreateParameter({}, ado::adEmpty, ado::adParamInput, 0, v));
            break;
        }
    }
    return cmd.Execute(recordsAffected, options);
}

} // namespace

std::unique_ptr<ado::Recordset> query(ado::Connection &conn, const QString &sql,
                                      const QList<rt::Variant> &values)
{
    return run(conn, sql, values, ado::adOptionUnspecified);
}

qint64 execute(ado::Connection &conn, const QString &sql, const QList<rt::Variant> &values)
{
    qint64 touched = 0;
    // With adExecuteNoRecords the returned record set is dropped, and only the affected-row count
    // written into touched is returned.
    run(conn, sql, values, ado::adExecuteNoRecords, &touched);
    return touched;
}

std::optional<qint64> count(ado::Connection &conn, const QString &sql,
                            const QList<rt::Variant> &values)
{
    const std::unique_ptr<ado::Recordset> rs = query(conn, sql, values);
    // A query that gives no row yields nullopt, not 0.
    if (rs->Eof())
        return std::nullopt;
    return qint64(rs->Fields(0).Value().toDouble());
}

} // namespace BoundCommand

} // namespace util
