#pragma once

#include "ScriptedDatabase.h"
#include "platform/ado/Backend.h"

#include <memory>

namespace testing_support {

// The test backend: statements go to a ScriptedDatabase, which records and answers them.
// Transactions follow SQL Server's rules: each step is sent as the statement the server gets,
// and a savepoint, commit or rollback to a savepoint with no transaction open is refused.
class ScriptedBackend final : public ado::Backend
{
public:
    explicit ScriptedBackend(std::shared_ptr<ScriptedDatabase> db = {});

    void open(const ado::ConnectionTarget &target, const QString &password,
              int loginTimeout) override;
    void close() override;
    QList<ado::ResultTable> execute(const QString &sql, QList<ado::BoundValue> &binds) override;
    QList<ado::ResultTable> callProcedure(const QString &name,
                                          QList<ado::BoundValue> &params) override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    void savepoint(SavepointStep step, int level) override;
    bool transactionEnded() const override { return m_ended; }
    qint64 lastInsertId() override;
    QString kind() const override;

private:
    QList<ado::ResultTable> answer(const QString &sql, QList<ado::BoundValue> &binds);
    // Raises a scripted failure: one that ends the transaction ends it first.
    [[noreturn]] void failWith(const ScriptedDatabase::Answer &a);
    // Raises the step's scripted failure, if any.
    void scriptedStep(const QString &step);
    void closeTransaction();
    // Sends a transaction statement, and keeps the session's @@TRANCOUNT as the server would.
    void transactSql(const QString &statement);
    // The server's answer to SqlServerTransaction::state().
    ado::ResultTable serverState();

    std::shared_ptr<ScriptedDatabase> m_db;
    bool m_open = false;
    bool m_inTransaction = false;
    bool m_ended = false;
    bool m_ranInTransaction = false; // a statement ran since the transaction began
    int m_tranCount = 0; // the server's @@TRANCOUNT for this session
    qint64 m_lastId = 0;
};

} // namespace testing_support
