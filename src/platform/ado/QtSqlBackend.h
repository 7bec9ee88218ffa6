#pragma once

#include "Backend.h"
#include "SqliteDialect.h"
#include "runtime/RtError.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <optional>

namespace ado {

// The embedded SQLite database (QSQLITE) and ODBC drivers (QODBC: FreeTDS for SQL Server,
// or any driver a connection text names) through Qt SQL.
// SQLite makes the -wal and -shm beside a database with the database file's mode and keeps
// them: opening a database whose file this process can write gives those of its own that it
// cannot read and write the file's mode, and a failure that permissions may explain names the
// files (or folder) it cannot write and the command that mends them.
class QtSqlBackend final : public Backend
{
public:
    QtSqlBackend();
    ~QtSqlBackend() override;

    void open(const ConnectionTarget &target, const QString &password, int loginTimeout) override;
    void close() override;
    QList<ResultTable> execute(const QString &sql, QList<BoundValue> &binds) override;
    QList<ResultTable> callProcedure(const QString &name, QList<BoundValue> &params) override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    void savepoint(SavepointStep step, int level) override;
    bool transactionEnded() const override { return m_transactionEnded; }
    qint64 lastInsertId() override;
    QString kind() const override;

    // Whether a connection of this program holds the SQLite database file open.
    static bool isSqliteFileOpen(const QString &file);
    // Makes a new, empty SQLite database file, readable and writable by its owner alone
    // whatever the process's mask: it will hold the site's documents, and SQLite gives the
    // -wal and -shm it makes beside it the same mode. Raises rt::Error (with `number`) when
    // the file exists already or cannot be made.
    static void createSqliteFile(const QString &file, int number);

private:
    QList<ResultTable> runOne(const QString &sql, QList<BoundValue> &binds, qsizetype firstBind,
                              qsizetype bindCount);
    ResultTable readResult(QSqlQuery &q) const;
    ResultTable query(const QString &sql, const QStringList &values);
    void addPrimaryKey(const QString &table, const QString &keyName, const QString &columns);
    // Raises the failure; one inside a transaction first asks whether it ended the transaction.
    [[noreturn]] void fail(int number, const QString &text) const;
    // The same for a failure the driver has just reported: one for want of room, which the
    // system's error number tells, raises ErrDiskFull.
    [[noreturn]] void failDriver(int number, const QString &text) const;
    // Runs a transaction step: on SQL Server its statement, elsewhere the driver's own call.
    void transactionStep(bool (QSqlDatabase::*step)(), const QString &transactSql);
    // Whether the database still holds this session's transaction open (True when the driver
    // cannot tell).
    bool transactionOpenOnServer() const;
    // Refuses a statement or step once the transaction has ended.
    void checkTransaction();
    // Closes the transaction on the driver's side, whatever is left of it, without a word.
    void dropTransaction();

    // One statement of a text as SQLite runs it, or the refusal its translation raised.
    struct TranslatedPart
    {
        qsizetype placeholders = 0;
        SqliteDialect::Statement statement;
        std::optional<rt::Error> refusal;
    };
    // The parts of a text, translated once per connection.
    const QList<TranslatedPart> &translated(const QString &sql);
    // A query prepared once per connection for a translated SQLite text.
    QSqlQuery &prepared(const QString &sql);

    QString m_name; // the Qt connection name, unique per object
    bool m_sqlite = false;
    bool m_transactSql = false; // SQL Server (or Sybase): transactions as statements
    bool m_open = false;
    bool m_inTransaction = false;
    bool m_ranInTransaction = false; // a statement ran since the transaction began
    mutable bool m_transactionEnded = false;
    QString m_password; // only to keep it out of error texts
    QString m_sqliteFile; // canonical path while open
    QString m_databaseFile; // the SQLite file as asked for, for the failures' texts
    QHash<QString, QList<TranslatedPart>> m_translated;
    QHash<QString, QSqlQuery> m_prepared;
};

} // namespace ado
