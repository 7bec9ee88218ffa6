#pragma once

#include "Backend.h"

#include <QString>
#include <QStringList>

namespace ado {

// SQL Server's transactions as the statements that open and close them, with autocommit left
// on. A driver's own transaction call turns autocommit off, which some drivers serve with the
// server's implicit-transaction mode: nothing is open until the first statement that changes
// data, so a savepoint set right after the begin fails (628) and @@TRANCOUNT reads 0 in what
// the program takes for a transaction. An explicit BEGIN TRANSACTION opens it at once.
class SqlServerTransaction
{
public:
    static QString begin();
    static QString commit();
    // Safe when the server has ended the transaction already (a deadlock victim, a severe
    // error): there is then nothing to undo, and no error for it.
    static QString rollback();
    // The statements of a savepoint step; Transact-SQL keeps nothing to release.
    static QStringList savepoint(Backend::SavepointStep step, int level);
    // Asks whether the session's transaction is still open and may commit.
    static QString state();
    // The answer to state(): open, and not doomed to a rollback (XACT_STATE() -1).
    static bool isOpen(const ResultTable &state);
};

} // namespace ado
