/*
 * Runs a command on its connection's backend session. It checks a procedure name, turns the
 * parameters into BoundValues in order, calls callProcedure or execute, copies output values back
 * by position, and wraps the results in a forward-only, read-only Recordset.
 */
#include "Command.h"

#include "Backend.h"
#include "Connection.h"
#include "Recordset.h"
#include "SqlTokenizer.h"

namespace ado {

Parameter Command::CreateParameter(const QString &name, int type, int direction, qint64 size,
                                   const rt::Variant &value)
{
    return Parameter(name, type, direction, size, value);
}

Parameter &Command::Parameters(const QString &name)
{
    // The name is compared with case ignored and the first match wins.
    for (auto &p : m_parameters) {
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    raise(ErrItemNotFound);
}

std::unique_ptr<Recordset> Command::Execute(qint64 *recordsAffected, int options)
{
    if (!m_connection)
        raise(ErrInvalidConnection);
    const std::shared_ptr<Backend> s = m_connection->session();
    if (m_type == adCmdStoredProc) {
        // The procedure's name goes into the call text: only [owner.]name is accepted.
        const QStringList parts = m_text.split(QLatin1Char('.'));
        // For example "dbo.GetRates" has two parts and passes if both are identifiers, while
        // "a.b.c" has three parts and fails.
        bool ok = parts.size() <= 2;
        for (const auto &p : parts)
            ok = ok && SqlTokenizer::isIdentifier(p);
        if (!ok) {
            throw rt::Error(ErrCommandFailed,
                            QStringLiteral("Not a procedure name: %1").arg(m_text));
        }
    }
    QList<BoundValue> binds;
    for (const auto &p : m_parameters) {
        BoundValue b;
        b.value = p.Value();
        b.type = p.Type();
        b.direction = p.Direction();
        b.name = p.Name();
        binds.append(b);
    }
    QList<ResultTable> results =
        m_type == adCmdStoredProc ? s->callProcedure(m_text, binds) : s->execute(m_text, binds);
    // Index i matches m_parameters because binds was built one per parameter in the same order;
    // only output, in-out and return-value parameters are written back.
    for (qsizetype i = 0; i < binds.size(); ++i) {
        if (binds[i].direction != adParamInput)
            m_parameters[i].setValue(binds[i].value);
    }
    if (recordsAffected)
        *recordsAffected = results.isEmpty() ? 0 : qMax<qint64>(0, results.first().rowsAffected);
    auto rs = std::make_unique<Recordset>();
    // With the default -1, or any options without the 128 bit, the results are attached. For
    // example, options 128 returns the record set closed, and the shared session keeps the backend
    // alive for the open record set.
    if (options == -1 || (options & adExecuteNoRecords) == 0)
        rs->attach(std::move(results), s, adOpenForwardOnly, adLockReadOnly, QString());
    return rs;
}

} // namespace ado
