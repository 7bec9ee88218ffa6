/*
 * Holds the scripted answers and all that is recorded for one scripted database, plus a
 * process-wide registry from names to databases. Tests add answers with on, onPattern, failStep
 * and the open failures; the backend then calls answerFor, stepAnswer, noteOpen and the note
 * methods, and tests read the records back. Each non-static member takes m_mutex, so calls from
 * several threads are serialized; the registry has its own mutex. The static builders only return
 * Answer values.
 */
#include "ScriptedDatabase.h"

#include "ScriptedBackend.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/BackendRegistry.h"

#include <QHash>
#include <mutex>

namespace testing_support {

using namespace ado;

namespace {

// Guards registry(), which registerDatabase, unregisterDatabase and find reach only under this
// lock.
QMutex g_registryMutex;
QHash<QString, std::shared_ptr<ScriptedDatabase>> &registry()
{
    static QHash<QString, std::shared_ptr<ScriptedDatabase>> r;
    return r;
}

} // namespace

ScriptedDatabase::Answer ScriptedDatabase::rows(const QStringList &columns,
                                                const QList<QList<rt::Variant>> &rows)
{
    ResultTable t;
    t.hasColumns = true;
    t.names = columns;
    // A column's type comes from the first row holding a non-null, non-empty value in it; columns
    // with no such value, or of a type not listed below, keep 200.
    for (qsizetype c = 0; c < columns.size(); ++c) {
        int type = 200; // adVarChar
        for (const auto &row : rows) {
            if (c < row.size() && !row[c].isNull() && !row[c].isEmpty()) {
                switch (row[c].type()) {
                case rt::Variant::Type::Integer:
                case rt::Variant::Type::Long:
                    type = 3;
                    break;
                case rt::Variant::Type::Single:
                case rt::Variant::Type::Double:
                    type = 5;
                    break;
                case rt::Variant::Type::Bytes:
                    type = 205;
                    break;
                case rt::Variant::Type::Boolean:
                    type = 11;
                    break;
                default:
                    break;
                }
                // This break leaves the row loop, not only the switch, so later rows are never
                // consulted.
                break;
            }
        }
        // One type per column name even with no rows, so empty() yields a table with columns and
        // no rows.
        t.types.append(type);
    }
    t.rows = rows;
    Answer a;
    a.results.append(t);
    return a;
}

ScriptedDatabase::Answer ScriptedDatabase::empty(const QStringList &columns)
{
    return rows(columns, {});
}

ScriptedDatabase::Answer ScriptedDatabase::error(int number, const QString &text)
{
    Answer a;
    a.errorNumber = number;
    a.errorText = text;
    return a;
}

ScriptedDatabase::Answer ScriptedDatabase::endingTransaction(int number, const QString &text)
{
    Answer a = error(number, text);
    a.endsTransaction = true;
    return a;
}

void ScriptedDatabase::failStep(const QString &step, Answer answer)
{
    QMutexLocker l(&m_mutex);
    // Failures for one step queue in order; each stepAnswer call takes one off.
    m_stepFailures[step].push_back(std::move(answer));
}

ScriptedDatabase::Answer ScriptedDatabase::stepAnswer(const QString &step)
{
    QMutexLocker l(&m_mutex);
    auto found = m_stepFailures.find(step);
    // An unknown step or an emptied queue returns a default Answer, whose errorNumber 0 lets the
    // step succeed.
    if (found == m_stepFailures.end() || found->empty())
        return {};
    Answer a = found->front();
    found->pop_front();
    return a;
}

ScriptedDatabase::Answer ScriptedDatabase::affected(qint64 count)
{
    Answer a;
    a.results.append(ResultTable::noRows(count));
    return a;
}

void ScriptedDatabase::on(const QString &exactText, Answer answer)
{
    QMutexLocker l(&m_mutex);
    // Adding to an existing text appends to that rule's queue instead of making a second rule that
    // an earlier one would shadow; rules keep the order they were first added in.
    for (auto &r : m_rules) {
        if (!r.isPattern && r.exact == exactText) {
            r.answers.push_back(std::move(answer));
            return;
        }
    }
    Rule r;
    r.exact = exactText;
    r.answers.push_back(std::move(answer));
    m_rules.append(std::move(r));
}

void ScriptedDatabase::onPattern(const QString &pattern, Answer answer)
{
    QMutexLocker l(&m_mutex);
    for (auto &r : m_rules) {
        // Compared by pattern text, so an equivalent expression written differently becomes a
        // separate rule.
        if (r.isPattern && r.pattern.pattern() == pattern) {
            r.answers.push_back(std::move(answer));
            return;
        }
    }
    Rule r;
    r.isPattern = true;
    // Case is ignored for patterns only; exact rules compare with case.
    r.pattern = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
    r.answers.push_back(std::move(answer));
    m_rules.append(std::move(r));
}

void ScriptedDatabase::failOpen(int number, const QString &text)
{
    QMutexLocker l(&m_mutex);
    m_openError = number;
    m_openErrorText = text;
}

void ScriptedDatabase::failOpenOf(const QString &database, int number, const QString &text)
{
    QMutexLocker l(&m_mutex);
    // Lowered so noteOpen's lookup ignores case.
    m_openErrorOf.insert(database.toLower(), {number, text});
}

void ScriptedDatabase::setPassword(const QString &login, const QString &password)
{
    QMutexLocker l(&m_mutex);
    m_passwords.insert(login.toLower(), password);
}

QStringList ScriptedDatabase::openLogins() const
{
    QMutexLocker l(&m_mutex);
    return m_openLogins;
}

QStringList ScriptedDatabase::log() const
{
    QMutexLocker l(&m_mutex);
    return m_log;
}

QStringList ScriptedDatabase::statements() const
{
    QMutexLocker l(&m_mutex);
    return m_statements;
}

QList<QList<BoundValue>> ScriptedDatabase::boundValues() const
{
    QMutexLocker l(&m_mutex);
    return m_binds;
}

void ScriptedDatabase::clearRecorded()
{
    QMutexLocker l(&m_mutex);
    // Clears only the records; rules, step failures, open count, logins, depth and identity stay,
    // so scripting set up earlier still applies afterwards.
    m_statements.clear();
    m_binds.clear();
    m_transactions.clear();
    m_transactionStatements.clear();
    m_log.clear();
}

int ScriptedDatabase::openCount() const
{
    QMutexLocker l(&m_mutex);
    return m_openCount;
}

int ScriptedDatabase::transactionDepth() const
{
    QMutexLocker l(&m_mutex);
    return m_depth;
}

QStringList ScriptedDatabase::transactionLog() const
{
    QMutexLocker l(&m_mutex);
    return m_transactions;
}

QStringList ScriptedDatabase::transactionStatements() const
{
    QMutexLocker l(&m_mutex);
    return m_transactionStatements;
}

void ScriptedDatabase::noteTransactionStatement(const QString &statement)
{
    QMutexLocker l(&m_mutex);
    m_transactionStatements.append(statement);
}

ScriptedDatabase::Answer ScriptedDatabase::answerFor(const QString &sql,
                                                     const QList<BoundValue> &binds)
{
    QMutexLocker l(&m_mutex);
    // Each statement is recorded before matching, including those whose scripted answer is a
    // failure.
    m_statements.append(sql);
    m_log.append(sql);
    m_binds.append(binds);
    // The first rule in order that matches wins, so an exact rule added after a pattern covering
    // the same text is never reached.
    for (auto &r : m_rules) {
        const bool hit = r.isPattern ? r.pattern.match(sql).hasMatch() : r.exact == sql;
        if (!hit)
            continue;
        Answer a = r.answers.front();
        // The last answer is never popped, so it repeats: answers A, B give A, B, B, and so on.
        if (r.answers.size() > 1)
            r.answers.pop_front();
        return a;
    }
    return affected(-1); // not scripted: succeeds, count unknown
}

void ScriptedDatabase::noteOpen(const QString &database, const QString &login,
                                const QString &password, int *errorNumber, QString *errorText)
{
    QMutexLocker l(&m_mutex);
    *errorNumber = m_openError;
    *errorText = m_openErrorText;
    const auto own = m_openErrorOf.constFind(database.toLower());
    if (*errorNumber == 0 && own != m_openErrorOf.constEnd()) {
        *errorNumber = own->first;
        *errorText = own->second;
    }
    const auto wanted = m_passwords.constFind(login.toLower());
    // An empty login or one with no password set skips the check; otherwise it must match exactly:
    // after setPassword("SA", "x"), opening as "sa" with "y" fails.
    if (*errorNumber == 0 && !login.isEmpty() && wanted != m_passwords.constEnd()
        && *wanted != password) {
        *errorNumber = ErrLoginFailed;
        *errorText = QStringLiteral("Login failed for user '%1'.").arg(login);
    }
    // Only a successful open is counted, its login kept and logged.
    if (*errorNumber == 0) {
        ++m_openCount;
        m_openLogins.append(login);
        m_log.append(QStringLiteral("<open %1>").arg(database));
    }
}

void ScriptedDatabase::noteClose()
{
    QMutexLocker l(&m_mutex);
    m_log.append(QStringLiteral("<close>"));
}

void ScriptedDatabase::noteTransaction(const QString &what)
{
    QMutexLocker l(&m_mutex);
    m_transactions.append(what);
    m_log.append(QLatin1Char('<') + what + QLatin1Char('>'));
    // Begin and each savepoint add a level; ended, commit and rollback zero it; release and
    // rollback-to take one off, never below 0. Begin, savepoint 2, release 2 leaves 1.
    if (what == QLatin1String("begin") || what.startsWith(QLatin1String("savepoint")))
        ++m_depth;
    else if (what == QLatin1String("ended") || what == QLatin1String("commit")
             || what == QLatin1String("rollback"))
        m_depth = 0; // the outermost level's end ends them all
    else
        m_depth = qMax(0, m_depth - 1);
}

qint64 ScriptedDatabase::nextIdentity()
{
    QMutexLocker l(&m_mutex);
    // Pre-incremented, so the first identity is 1.
    return ++m_identity;
}

void ScriptedDatabase::registerDatabase(const QString &name, std::shared_ptr<ScriptedDatabase> db)
{
    // The backend is added to BackendRegistry once per process however many databases register;
    // each backend made there starts without a database and finds one by name at open.
    static std::once_flag backendAdded;
    std::call_once(backendAdded, [] {
        BackendRegistry::add(QStringLiteral("scripted:"),
                             [] { return std::make_unique<ScriptedBackend>(); });
    });
    QMutexLocker l(&g_registryMutex);
    // Registering a name again replaces the earlier database.
    registry().insert(name, std::move(db));
}

void ScriptedDatabase::unregisterDatabase(const QString &name)
{
    QMutexLocker l(&g_registryMutex);
    registry().remove(name);
}

std::shared_ptr<ScriptedDatabase> ScriptedDatabase::find(const QString &name)
{
    QMutexLocker l(&g_registryMutex);
    // An unknown name yields an empty pointer, which ScriptedBackend::open turns into a
    // server-not-found error.
    return registry().value(name);
}

} // namespace testing_support
