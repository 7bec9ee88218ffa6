#pragma once

#include "Backend.h"

#include <QSqlDatabase>

class QSqlQuery;

namespace ado {

// The embedded SQLite database (QSQLITE) and ODBC drivers (QODBC: FreeTDS for SQL Server,
// or any driver a connection text names) through Qt SQL.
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
    qint64 lastInsertId() override;
    QString kind() const override;

    // Whether a connection of this program holds the SQLite database file open.
    static bool isSqliteFileOpen(const QString &file);

private:
    QList<ResultTable> runOne(const QString &sql, QList<BoundValue> &binds, qsizetype firstBind,
                              qsizetype bindCount);
    ResultTable readResult(QSqlQuery &q) const;
    ResultTable query(const QString &sql, const QStringList &values);
    void addPrimaryKey(const QString &table, const QString &keyName, const QString &columns);
    [[noreturn]] void fail(int number, const QString &text) const;
    // Runs a transaction step on the connection; its error text when it fails.
    void transactionStep(bool (QSqlDatabase::*step)());

    QString m_name; // the Qt connection name, unique per object
    bool m_sqlite = false;
    bool m_open = false;
    QString m_password; // only to keep it out of error texts
    QString m_sqliteFile; // canonical path while open
};

} // namespace ado
