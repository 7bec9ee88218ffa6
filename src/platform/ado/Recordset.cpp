#include "Recordset.h"

#include "Backend.h"
#include "Connection.h"
#include "SqlTokenizer.h"

namespace ado {

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

void Recordset::Open(const QString &source, Connection &activeConnection, int cursorType,
                     int lockType, int)
{
    if (m_open)
        raise(ErrObjectOpen);
    const std::shared_ptr<Backend> s = activeConnection.session();
    QList<BoundValue> none;
    QList<ResultTable> results = s->execute(source, none);
    attach(std::move(results), s, cursorType, lockType,
           lockType == adLockReadOnly ? QString() : SqlTokenizer::selectSourceTable(source));
}

void Recordset::attach(QList<ResultTable> results, std::shared_ptr<Backend> session, int cursorType,
                       int lockType, const QString &sourceTable)
{
    m_session = std::move(session);
    m_cursorType = cursorType == adOpenUnspecified ? adOpenForwardOnly : cursorType;
    m_lockType = lockType == adLockUnspecified ? adLockReadOnly : lockType;
    m_sourceTable = sourceTable;
    m_pending = std::move(results);
    m_open = false;
    // A statement without columns leaves the record set closed.
    if (m_pending.isEmpty() || !m_pending.first().hasColumns) {
        m_pending.clear();
        return;
    }
    m_table = m_pending.takeFirst();
    m_pos = 0;
    m_open = true;
    m_chunkField = -1;
    m_fields.reset(this, int(m_table.names.size()));
}

void Recordset::Close()
{
    requireOpen();
    m_open = false;
    m_table = ResultTable();
    m_pending.clear();
    m_fields.reset(this, 0);
}

int Recordset::State() const
{
    return m_open ? adStateOpen : adStateClosed;
}

void Recordset::requireOpen() const
{
    if (!m_open)
        raise(ErrObjectClosed);
}

bool Recordset::Eof() const
{
    requireOpen();
    return m_pos >= m_table.rows.size();
}

bool Recordset::Bof() const
{
    requireOpen();
    return m_pos < 0 || m_table.rows.isEmpty();
}

void Recordset::MoveNext()
{
    requireOpen();
    if (Eof())
        raise(ErrNoCurrentRecord);
    ++m_pos;
    m_chunkField = -1;
}

void Recordset::MoveFirst()
{
    requireOpen();
    m_pos = 0;
    m_chunkField = -1;
}

Fields &Recordset::fields()
{
    requireOpen();
    return m_fields;
}

const QList<rt::Variant> &Recordset::currentRow() const
{
    requireOpen();
    if (m_pos < 0 || m_pos >= m_table.rows.size())
        raise(ErrNoCurrentRecord);
    return m_table.rows[m_pos];
}

void Recordset::noteFieldRead(int index)
{
    // Reading another field ends a chunked read, as the old provider did.
    if (index != m_chunkField)
        m_chunkField = -1;
}

qint64 Recordset::chunkOffset(int index) const
{
    return index == m_chunkField ? m_chunkOffset : 0;
}

void Recordset::setChunkOffset(int index, qint64 offset)
{
    m_chunkField = index;
    m_chunkOffset = offset;
}

} // namespace ado
