#include "Connection.h"

#include "AdoTypes.h"
#include "BackendRegistry.h"
#include "Command.h"
#include "ConnectionText.h"
#include "QtSqlBackend.h"
#include "Recordset.h"

#include <QCoreApplication>
#include <utility>

namespace ado {

namespace {
// A login timeout of 0 would let a server that accepts and never answers block the
// program for ever; such a request gets the usual 30 seconds instead.
constexpr int kDefaultLoginTimeout = 30;
} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    if (m_backend)
        m_backend->close();
}

void Connection::setConnectionString(const QString &text)
{
    if (m_backend)
        raise(ErrObjectOpen);
    m_connectionString = text;
}

void Connection::setConnectionTimeout(int seconds)
{
    if (m_backend)
        raise(ErrObjectOpen);
    m_connectionTimeout = seconds;
}

int Connection::State() const
{
    return m_backend ? adStateOpen : adStateClosed;
}

QString Connection::backendKind() const
{
    return m_backend ? m_backend->kind() : QString();
}

std::shared_ptr<Backend> Connection::session() const
{
    if (!m_backend)
        raise(ErrInvalidConnection);
    return m_backend;
}

void Connection::Open(const QString &connectionString, const QString &userId,
                      const QString &password, int)
{
    if (m_backend)
        raise(ErrObjectOpen);
    if (!connectionString.isEmpty())
        m_connectionString = connectionString;
    QString text = m_connectionString;
    if (!userId.isEmpty())
        text += QStringLiteral(";User ID=") + userId;
    const QString folder =
        m_programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programFolder;
    const ConnectionTarget target = ConnectionText::target(text, folder);
    std::unique_ptr<Backend> backend;
    if (target.kind == ConnectionTarget::Kind::Registered)
        backend = BackendRegistry::make(target.registeredPrefix);
    else
        backend = std::make_unique<QtSqlBackend>();
    if (!backend) // its registration went away since the text was read
        throw serverNotFound();
    backend->open(target, password,
                  m_connectionTimeout > 0 ? m_connectionTimeout : kDefaultLoginTimeout);
    m_backend = std::move(backend);
    m_transactionLevel = 0;
    m_transactionDoomed = false;
}

void Connection::Close()
{
    if (!m_backend)
        raise(ErrObjectClosed);
    if (m_transactionLevel > 0) {
        // Closing with an open transaction discards it, as the server would.
        try {
            m_backend->rollbackTransaction();
        } catch (const rt::Error &) {
        }
    }
    m_backend->close();
    m_backend.reset();
    m_transactionLevel = 0;
    m_transactionDoomed = false;
}

std::unique_ptr<Recordset> Connection::Execute(const QString &sql, qint64 *recordsAffected,
                                               int options)
{
    // A text command without parameters.
    Command command;
    command.setActiveConnection(this);
    command.setCommandText(sql);
    command.setCommandType(adCmdText);
    return command.Execute(recordsAffected, options);
}

// A transaction begun inside another is a savepoint of it: its work can be undone alone, and
// is kept only when the outermost one commits.
int Connection::BeginTrans()
{
    const std::shared_ptr<Backend> s = session();
    if (m_transactionLevel == 0) {
        s->beginTransaction();
        m_transactionDoomed = false;
    } else {
        if (m_transactionDoomed || s->transactionEnded())
            raiseTransactionEnded();
        try {
            s->savepoint(Backend::SavepointStep::Set, m_transactionLevel + 1);
        } catch (...) {
            m_transactionDoomed = true;
            throw;
        }
    }
    return ++m_transactionLevel;
}

void Connection::CommitTrans()
{
    if (m_transactionLevel == 0)
        raise(ErrNoTransaction);
    const std::shared_ptr<Backend> s = session();
    const int level = m_transactionLevel--;
    if (level == 1) {
        if (std::exchange(m_transactionDoomed, false)) {
            try {
                s->rollbackTransaction();
            } catch (const rt::Error &) {
                // Refused either way; the backend has closed what it could.
            }
            raiseTransactionEnded();
        }
        s->commitTransaction();
        return;
    }
    if (m_transactionDoomed || s->transactionEnded())
        raiseTransactionEnded();
    try {
        s->savepoint(Backend::SavepointStep::Release, level);
    } catch (...) {
        m_transactionDoomed = true;
        throw;
    }
}

void Connection::RollbackTrans()
{
    if (m_transactionLevel == 0)
        raise(ErrNoTransaction);
    const std::shared_ptr<Backend> s = session();
    const int level = m_transactionLevel--;
    if (level == 1) {
        m_transactionDoomed = false;
        s->rollbackTransaction();
        return;
    }
    // Work that cannot be undone alone takes the whole transaction with it.
    if (m_transactionDoomed || s->transactionEnded()) {
        m_transactionDoomed = true;
        raiseTransactionEnded();
    }
    try {
        s->savepoint(Backend::SavepointStep::RollBack, level);
    } catch (...) {
        m_transactionDoomed = true;
        throw;
    }
}

} // namespace ado
