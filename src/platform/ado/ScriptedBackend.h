/*
 * Declares a Backend that sends each statement, procedure call and transaction step to a
 * ScriptedDatabase instead of a driver, for tests.
 */
#pragma once

#include "Backend.h"

#include <memory>

namespace ado {

class ScriptedDatabase;

// The test backend: statements go to a ScriptedDatabase, which records and answers them.
class ScriptedBackend final : public Backend
{
public:
    // The database is held through a shared pointer, so the caller can keep a handle to the same
    // object the backend sends to.
    explicit ScriptedBackend(std::shared_ptr<ScriptedDatabase> db = {});

    void open(const ConnectionTarget &target, const QString &password, int loginTimeout) override;
    void close() override;
    QList<ResultTable> execute(const QString &sql, QList<BoundValue> &binds) override;
    QList<ResultTable> callProcedure(const QString &name, QList<BoundValue> &params) override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    void savepoint(SavepointStep step, int level) override;
    qint64 lastInsertId() override;
    QString kind() const override;

private:
    QList<ResultTable> answer(const QString &sql, QList<BoundValue> &binds);

    std::shared_ptr<ScriptedDatabase> m_db;
    bool m_open = false;
    qint64 m_lastId = 0;
};

} // namespace ado
