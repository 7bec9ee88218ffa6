#pragma once

#include "ResultTable.h"

#include <QList>
#include <QString>

namespace ado {

// Where a connection goes, as read from its connection text.
struct ConnectionTarget
{
    enum class Kind { Sqlite, Odbc, Registered };
    Kind kind = Kind::Sqlite;
    QString sqliteFile; // Sqlite: the database file
    QString odbcText; // Odbc: the driver's connection text without the password
    bool odbcTakesPassword = false; // Odbc: PWD is added at open time
    QString registeredPrefix; // Registered: the prefix its backend is registered under
    QString sourceName; // Registered: the data source after the prefix
    QString database; // the database name asked for
    QString login; // the login asked for; empty under integrated security
};

// One open session with a database. Every failure raises rt::Error with the object
// model's number and the driver's text.
class Backend
{
public:
    virtual ~Backend() = default;

    virtual void open(const ConnectionTarget &target, const QString &password,
                      int loginTimeout) = 0;
    virtual void close() = 0;
    // Runs one statement text (which may hold several statements) with bound values;
    // one result per statement.
    virtual QList<ResultTable> execute(const QString &sql, QList<BoundValue> &binds) = 0;
    // Calls a stored procedure; output parameters are written back into params.
    virtual QList<ResultTable> callProcedure(const QString &name, QList<BoundValue> &params) = 0;
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;
    // Inside the transaction, the savepoint of nesting level (2 and up): set, released into
    // the enclosing level, or rolled back to (its work undone) and released.
    enum class SavepointStep { Set, Release, RollBack };
    virtual void savepoint(SavepointStep step, int level) = 0;
    // True once a failure ended the transaction that beginTransaction opened: a server ends
    // the whole of it, savepoints included, when it picks the session as a deadlock victim,
    // loses the connection or meets a severe error. Until commitTransaction or
    // rollbackTransaction closes it, every statement and savepoint step is refused, so that
    // nothing runs outside the transaction its caller believes it is in; the commit then
    // fails and the rollback only tidies up.
    virtual bool transactionEnded() const = 0;
    // The key the last insert of this session received (0 when none).
    virtual qint64 lastInsertId() = 0;
    virtual QString kind() const = 0;
};

} // namespace ado
