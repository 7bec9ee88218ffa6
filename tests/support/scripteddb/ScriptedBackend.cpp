/*
 * Implements a data-layer backend whose statements and transaction steps go to a ScriptedDatabase,
 * either the one given at construction or the one registered under the connection's source name.
 * execute and callProcedure both end in answer(), which records the statement, applies the
 * scripted answer and copies output values into the binds. Transaction methods first consult the
 * step failures injected into the database, then send the SQL Server statement through
 * transactSql, which keeps a local @@TRANCOUNT, and then log the step. m_inTransaction,
 * m_ranInTransaction and m_ended track whether a failure ended the transaction, which later
 * statements and commit check.
 */
#include "ScriptedBackend.h"

#include "ScriptedDatabase.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/SqlServerTransaction.h"

namespace testing_support {

using namespace ado;

ScriptedBackend::ScriptedBackend(std::shared_ptr<ScriptedDatabase> db)
    : m_db(std::move(db))
{
}

QString ScriptedBackend::kind() const
{
    return QStringLiteral("scripted");
}

void ScriptedBackend::open(const ConnectionTarget &target, const QString &password, int)
{
    // A backend built without a database looks one up by the target's source name; once found,
    // m_db is kept for later opens.
    if (!m_db)
        m_db = ScriptedDatabase::find(target.sourceName);
    if (!m_db) {
        throw serverNotFound();
    }
    int number = 0;
    QString text;
    // noteOpen decides the outcome from the scripted open failures and passwords; a non-zero
    // number throws here and m_open stays false.
    m_db->noteOpen(target.database, target.login, password, &number, &text);
    if (number != 0)
        throw rt::Error(number, text);
    m_open = true;
}

void ScriptedBackend::close()
{
    // Only an open that succeeded is reported as closed; the flags and count are reset either way,
    // so the next open starts outside any transaction.
    if (m_open)
        m_db->noteClose();
    m_open = false;
    m_inTransaction = false;
    m_ranInTransaction = false;
    m_ended = false;
    m_tranCount = 0;
}

void ScriptedBackend::failWith(const ScriptedDatabase::Answer &a)
{
    // An answer that ends the transaction zeroes the count first, so the state query below reports
    // it closed and "ended" is logged.
    if (a.endsTransaction)
        m_tranCount = 0;
    // As on the server, a failure inside a transaction asks whether the transaction survived.
    if (m_inTransaction && !m_ended && !SqlServerTransaction::isOpen(serverState())) {
        m_ended = true;
        m_db->noteTransaction(QStringLiteral("ended"));
    }
    throw rt::Error(a.errorNumber, a.errorText);
}

void ScriptedBackend::transactSql(const QString &statement)
{
    m_db->noteTransactionStatement(statement);
    // SQL Server's rules for the session's @@TRANCOUNT.
    const auto refuse = [](const char *text) {
        throw rt::Error(ErrUnspecified, QLatin1String(text));
    };
    // The server's own texts, whatever the program sends: anything else opens nothing.
    if (statement == QLatin1String("BEGIN TRANSACTION")) {
        ++m_tranCount;
    } else if (statement == QLatin1String("COMMIT TRANSACTION")) {
        if (m_tranCount == 0)
            refuse("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
        --m_tranCount;
    } else if (statement == QLatin1String("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION")) {
        // The guarded rollback leaves the count at 0 whatever its depth, and is never refused.
        m_tranCount = 0;
    } else if (statement.startsWith(QLatin1String("SAVE TRANSACTION "))) {
        // Savepoint and rollback-to statements leave the count unchanged and only need it above 0;
        // texts matching none of these branches change nothing.
        if (m_tranCount == 0)
            refuse("Cannot issue SAVE TRANSACTION when there is no active transaction.");
    } else if (statement.startsWith(QLatin1String("ROLLBACK TRANSACTION "))) {
        if (m_tranCount == 0)
            refuse("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    }
}

ResultTable ScriptedBackend::serverState()
{
    m_db->noteTransactionStatement(SqlServerTransaction::state());
    // A one-row table of two unnamed columns, the count and 1 or 0 for whether it is above zero: a
    // count of 2 gives (2, 1). SqlServerTransaction::isOpen reads this table.
    return ScriptedDatabase::rows({QString(), QString()},
                                  {{rt::Variant(std::int32_t(m_tranCount)),
                                    rt::Variant(std::int32_t(m_tranCount > 0 ? 1 : 0))}})
        .results.first();
}

void ScriptedBackend::scriptedStep(const QString &step)
{
    if (!m_open)
        raise(ErrInvalidConnection);
    const ScriptedDatabase::Answer a = m_db->stepAnswer(step);
    if (a.errorNumber != 0)
        failWith(a);
}

void ScriptedBackend::closeTransaction()
{
    m_inTransaction = false;
    m_ranInTransaction = false;
    m_ended = false;
}

QList<ResultTable> ScriptedBackend::answer(const QString &sql, QList<BoundValue> &binds)
{
    if (!m_open)
        raise(ErrInvalidConnection);
    // Once a failure ended the transaction, every statement fails until a commit or rollback
    // clears m_ended.
    if (m_ended)
        raiseTransactionEnded();
    // Records whether work ran inside the transaction, which decides whether commitTransaction
    // queries the server state.
    m_ranInTransaction = m_inTransaction;
    ScriptedDatabase::Answer a = m_db->answerFor(sql, binds);
    if (a.errorNumber != 0)
        failWith(a);
    // Any statement starting with insert advances the database's shared identity counter, whose
    // new value lastInsertId returns.
    if (sql.trimmed().startsWith(QLatin1String("insert"), Qt::CaseInsensitive))
        m_lastId = m_db->nextIdentity();
    // Scripted outputs go in order to output, input-output and return-value binds only; extra
    // outputs are dropped and later binds keep their values. Binds (in, out, ret) with outputs [7]
    // set only the out bind.
    qsizetype k = 0;
    for (auto &b : binds) {
        if ((b.direction == adParamOutput || b.direction == adParamInputOutput
             || b.direction == adParamReturnValue)
            && k < a.outputs.size())
            b.value = a.outputs[k++];
    }
    // A statement with no scripted result still yields one table with an unknown count of -1, so
    // callers always get at least one.
    if (a.results.isEmpty())
        a.results.append(ResultTable::noRows(-1));
    return a.results;
}

QList<ResultTable> ScriptedBackend::execute(const QString &sql, QList<BoundValue> &binds)
{
    return answer(sql, binds);
}

QList<ResultTable> ScriptedBackend::callProcedure(const QString &name, QList<BoundValue> &params)
{
    // One mark per parameter except the return value, so rules match the ODBC call form: two
    // inputs and a return value give "{CALL name(?,?)}".
    QStringList marks;
    for (const auto &p : params) {
        if (p.direction != adParamReturnValue)
            marks.append(QStringLiteral("?"));
    }
    return answer(QStringLiteral("{CALL %1(%2)}").arg(name, marks.join(QLatin1Char(','))), params);
}

void ScriptedBackend::beginTransaction()
{
    // The injected failure is checked before BEGIN is sent, so a failed begin leaves the count and
    // flags untouched.
    scriptedStep(QStringLiteral("begin"));
    transactSql(SqlServerTransaction::begin());
    m_db->noteTransaction(QStringLiteral("begin"));
    m_inTransaction = true;
    m_ranInTransaction = false;
    m_ended = false;
}

void ScriptedBackend::commitTransaction()
{
    if (!m_open)
        raise(ErrInvalidConnection);
    // As on the server: only a transaction that holds all of the caller's work may commit.
    const bool ended =
        m_ended || (m_ranInTransaction && !SqlServerTransaction::isOpen(serverState()));
    // Flags are cleared before any throw, so the backend is out of the transaction whatever
    // happens below.
    closeTransaction();
    if (ended) {
        // A rollback is sent so the session's count returns to 0 before the error is raised.
        transactSql(SqlServerTransaction::rollback());
        raiseTransactionEnded();
    }
    // A commit that fails leaves nothing of the transaction, as on the server.
    const ScriptedDatabase::Answer a = m_db->stepAnswer(QStringLiteral("commit"));
    try {
        if (a.errorNumber != 0)
            throw rt::Error(a.errorNumber, a.errorText);
        transactSql(SqlServerTransaction::commit());
    } catch (const rt::Error &) {
        m_tranCount = 0;
        m_db->noteTransaction(QStringLiteral("ended"));
        throw;
    }
    m_db->noteTransaction(QStringLiteral("commit"));
}

void ScriptedBackend::rollbackTransaction()
{
    const bool ended = m_ended;
    closeTransaction();
    // An ended transaction skips the injected step failure; a closed connection then sends nothing
    // at all.
    if (!ended)
        scriptedStep(QStringLiteral("rollback"));
    else if (!m_open)
        return;
    // Sent either way: it does nothing where the server has nothing left to undo.
    transactSql(SqlServerTransaction::rollback());
    if (!ended)
        m_db->noteTransaction(QStringLiteral("rollback"));
}

void ScriptedBackend::savepoint(SavepointStep step, int level)
{
    // Checked before the step failure and statements, so no savepoint statement follows an ended
    // transaction.
    if (m_ended)
        raiseTransactionEnded();
    const QString what = step == SavepointStep::Set ? QStringLiteral("savepoint")
        : step == SavepointStep::Release            ? QStringLiteral("release")
                                                    : QStringLiteral("rollback to");
    scriptedStep(what);
    for (const QString &statement : SqlServerTransaction::savepoint(step, level))
        transactSql(statement);
    // Logged with its level: releasing level 2 gives "release 2".
    m_db->noteTransaction(what + u' ' + QString::number(level));
}

qint64 ScriptedBackend::lastInsertId()
{
    return m_lastId;
}

} // namespace testing_support
