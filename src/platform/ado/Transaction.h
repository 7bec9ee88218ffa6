#pragma once

namespace ado {

class Connection;

// One transaction as a scope: begun by the constructor (a savepoint when the connection is in
// one already), rolled back by the destructor unless commit() was called. Whatever a step does
// (a failure, an exception passing through, a server that ended the transaction) the
// connection is left at the level it had before, so a cycle that goes on with the connection
// starts its next unit of work at the right level.
class Transaction
{
public:
    explicit Transaction(Connection &conn);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Commits; raises when the commit fails, after which nothing of this transaction is kept
    // (an inner one's failure also dooms the outermost). The destructor does nothing after.
    void commit();
    // Undoes the work now; raises when it cannot be undone alone.
    void rollback();

private:
    Connection &m_conn;
    int m_level;
    bool m_finished = false;
};

} // namespace ado
