// The cooperative table lock: a row lock held in an open transaction of the lock's own
// connection to the main database, so committing it can never commit a caller's work.
#include "CSql.h"

#include "AdminConnection.h"
#include "EmbeddedDatabases.h"
#include "ObjectName.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/Strings.h"
#include "util/ProgramGlobals.h"

namespace database {

using namespace util;

bool CSql::ActivaLock(QString &strTabela)
{
    strTabela += QLatin1Char('_');
    if (RefusedOnEmbedded(QStringLiteral("ActivaLock")))
        return false;
    const std::optional<ObjectName> table = ObjectName::read(strTabela);
    if (!table) {
        ObjectName::showRefusal(strTabela);
        return false;
    }
    if (!m_lockConnection || m_lockConnection->State() != ado::adStateOpen) {
        auto conn = std::make_unique<AdminConnection>(*this, globals().SqlDatabase);
        if (!conn->opened())
            return false;
        m_lockConnection = std::move(conn);
    }
    ado::Connection &conn = *m_lockConnection;
    // No window events are let through here: a timer tick must not run in the middle of
    // taking the lock.
    try {
        if (SQLCheckTable(conn, strTabela))
            conn.Execute(QStringLiteral("drop table ") + table->quoted());
        SQLCreateTable(conn, strTabela);
        SQLAddField(conn, strTabela, QStringLiteral("XXX"), QStringLiteral("nvarchar (10) NULL "));
        conn.Execute(QStringLiteral("insert into ") + table->quoted()
                     + QStringLiteral(" (xxx) values ('xxx')"));
    } catch (const rt::Error &) {
        return false;
    }
    // From here on failures are ignored: the lock is the update's row lock, held by the
    // transaction left open.
    try {
        conn.CommitTrans();
    } catch (const rt::Error &) {
    }
    try {
        conn.BeginTrans();
        conn.Execute(QStringLiteral("update ") + table->quoted()
                     + QStringLiteral("  set xxx='xxx'"));
    } catch (const rt::Error &) {
    }
    return true;
}

rt::Variant CSql::DesActivaLock(QString &strTabela)
{
    strTabela += QLatin1Char('_');
    if (RefusedOnEmbedded(QStringLiteral("DesActivaLock")))
        return {};
    // A name that cannot be quoted drops nothing, but the lock's transaction still ends.
    const std::optional<ObjectName> table = ObjectName::read(strTabela);
    if (!table)
        ObjectName::showRefusal(strTabela);
    // Without the lock's connection (no lock taken, or the program started again) a fresh
    // one still removes a table left behind.
    std::unique_ptr<AdminConnection> conn = std::move(m_lockConnection);
    if (!conn || conn->State() != ado::adStateOpen) {
        conn = std::make_unique<AdminConnection>(*this, globals().SqlDatabase);
        if (!conn->opened())
            return {};
    }
    try {
        if (table && SQLCheckTable(*conn, strTabela))
            conn->Execute(QStringLiteral("drop table ") + table->quoted());
    } catch (const rt::Error &) {
    }
    try {
        conn->CommitTrans();
    } catch (const rt::Error &) {
    }
    CloseQuietly(*conn);
    return {};
}

bool CSql::SQLCheckLock(QString &strTable) const
{
    strTable += QLatin1Char('_');
    // Its failures reach the caller: so does the refusal on the embedded database.
    if (EmbeddedDatabases::isEmbedded(globals().SqlServer))
        throw rt::Error(ado::ErrCommandFailed, EmbeddedRefusal(QStringLiteral("SQLCheckLock")));
    // The server names the object alone, without its owner or database.
    const std::optional<ObjectName> table = ObjectName::read(strTable);
    if (!table)
        throw rt::Error(rt::ErrInvalidCall, ObjectName::refusal(strTable));
    // A connection of its own: the server's lock list shows the lock's connection too.
    AdminConnection conn(*this, globals().SqlDatabase, AdminConnection::OnFailure::Raise);
    const QString wanted = rt::trim(table->object()).toUpper();
    std::unique_ptr<ado::Recordset> locks = conn.Execute(QStringLiteral("sp_lock"));
    while (!locks->Eof()) {
        const std::int32_t id = locks->Fields(QStringLiteral("OBJID")).Value().toInt32();
        std::unique_ptr<ado::Recordset> object =
            conn.Execute(QStringLiteral("select a=isnull(object_name(%1),'' )").arg(id));
        if (rt::trim(fieldText(*object, QStringLiteral("a"))).toUpper() == wanted)
            return false;
        object->Close();
        locks->MoveNext();
    }
    locks->Close();
    return true;
}

} // namespace database
