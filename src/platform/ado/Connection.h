#pragma once

#include <QString>
#include <memory>

namespace ado {

class Backend;
class Recordset;

// The data-access connection: connection text, timeouts, open and close, statements,
// transactions. Failures raise rt::Error with the provider's number and text.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QString ConnectionString() const { return m_connectionString; }
    void setConnectionString(const QString &text);
    int ConnectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(int seconds);
    int CommandTimeout() const { return m_commandTimeout; }
    void setCommandTimeout(int seconds) { m_commandTimeout = seconds; }
    int State() const;

    // An empty text keeps ConnectionString; the password goes to the driver only.
    void Open(const QString &connectionString = {}, const QString &userId = {},
              const QString &password = {}, int options = -1);
    void Close();

    // Runs a statement; the result is an open record set when the statement returns
    // columns and a closed one otherwise (always closed with adExecuteNoRecords).
    std::unique_ptr<Recordset> Execute(const QString &sql, qint64 *recordsAffected = nullptr,
                                       int options = -1);

    // Transactions nest: one begun inside another is a savepoint of it. CommitTrans and
    // RollbackTrans end their level whether they succeed or not, so the level always matches
    // the steps taken (ado::Transaction takes them in the right order). A failure that ends
    // the whole transaction on the server, or a savepoint step that fails, dooms every level:
    // nothing more runs in it, the inner levels' steps fail, and the outermost commit rolls
    // back and fails, so a caller never believes that work it lost was committed.
    int BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    // The number of transactions open, the outermost one included.
    int TransactionLevel() const { return m_transactionLevel; }

    // Folder that "sqlite:<folder>" is relative to (default: the program's folder).
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    QString programFolder() const { return m_programFolder; }
    // "sqlite", "odbc" or a registered backend's kind while open; empty when closed.
    QString backendKind() const;

    // For record sets and commands of this connection: raises 3709 when not open.
    std::shared_ptr<Backend> session() const;

private:
    QString m_connectionString;
    QString m_programFolder;
    int m_connectionTimeout = 15;
    int m_commandTimeout = 30;
    int m_transactionLevel = 0;
    bool m_transactionDoomed = false;
    std::shared_ptr<Backend> m_backend;
};

} // namespace ado
