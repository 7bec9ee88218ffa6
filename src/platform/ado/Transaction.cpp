#include "Transaction.h"

#include "AdoTypes.h"
#include "Connection.h"
#include "runtime/RtError.h"

namespace ado {

Transaction::Transaction(Connection &conn)
    : m_conn(conn)
    , m_level(conn.BeginTrans())
{
}

Transaction::~Transaction()
{
    if (m_finished)
        return;
    // Levels left open inside this one go with it; a closed connection has none.
    while (m_conn.TransactionLevel() >= m_level) {
        try {
            m_conn.RollbackTrans();
        } catch (const rt::Error &) {
            // The level is closed all the same, and a failed inner rollback dooms the outer.
        }
    }
}

void Transaction::commit()
{
    if (m_conn.TransactionLevel() > m_level) {
        // An inner transaction still open would be committed half-done: nothing is.
        rollback();
        raise(ErrNotAllowedInContext);
    }
    m_finished = true;
    if (m_conn.TransactionLevel() < m_level)
        raise(ErrNoTransaction); // closed behind this scope's back: nothing left to commit
    m_conn.CommitTrans();
}

void Transaction::rollback()
{
    m_finished = true;
    while (m_conn.TransactionLevel() >= m_level)
        m_conn.RollbackTrans();
}

} // namespace ado
