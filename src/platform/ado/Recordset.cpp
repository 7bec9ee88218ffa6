/*
 * Runs a statement through the connection's shared backend session and holds the whole answer in
 * memory: the first result table is current and the later ones wait in m_pending for
 * NextRecordset. Moving only shifts an index over the held rows. Editing copies the current row
 * into m_editRow and marks each column written. Update turns those marks into a bound INSERT or a
 * keyed UPDATE on the source table, then writes the row back into the held table. Moving or
 * calling AddNew saves a pending edit first, while Close and NextRecordset refuse while one is
 * pending.
 */
#include "Recordset.h"

#include "Backend.h"
#include "Connection.h"
#include "SqlTokenizer.h"

namespace ado {

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

// The source table is looked up only when the lock allows changes; a read-only open leaves it
// empty, so beginEdit and AddNew later raise ErrNotUpdatable.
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

// Also used by NextRecordset, which passes an empty source table, so a later result is never
// updatable.
void Recordset::attach(QList<ResultTable> results, std::shared_ptr<Backend> session, int cursorType,
                       int lockType, const QString &sourceTable)
{
    m_session = std::move(session);
    m_cursorType = cursorType == adOpenUnspecified ? adOpenForwardOnly : cursorType;
    m_lockType = lockType == adLockUnspecified ? adLockReadOnly : lockType;
    m_sourceTable = sourceTable;
    m_pending = std::move(results);
    m_open = false;
    m_editMode = adEditNone;
    // An empty result list gives a default ResultTable whose hasColumns is false, so the set stays
    // closed, because m_open was cleared above.
    m_table = m_pending.isEmpty() ? ResultTable() : m_pending.takeFirst();
    // A statement without columns leaves the record set closed.
    if (!m_table.hasColumns)
        return;
    m_pos = 0;
    m_open = true;
    m_chunkField = -1;
    m_fields.reset(this, int(m_table.names.size()));
}

void Recordset::Close()
{
    requireOpen();
    if (m_editMode != adEditNone)
        raise(ErrNotAllowedInContext);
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
    // With zero rows and m_pos 0, this and Bof are both true; after the last of three rows, m_pos
    // 3 makes only this true.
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
    // A pending edit is written before the end check, so it is saved even when the move then
    // raises ErrNoCurrentRecord.
    saveChanges();
    if (Eof())
        raise(ErrNoCurrentRecord);
    ++m_pos;
    m_chunkField = -1;
}

void Recordset::MoveFirst()
{
    requireOpen();
    saveChanges();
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

const rt::Variant &Recordset::value(int index) const
{
    // While editing, reads see the unsaved values rather than the held row.
    if (m_editMode != adEditNone)
        return m_editRow.at(index);
    return currentRow().at(index);
}

int Recordset::keyColumn() const
{
    for (qsizetype i = 0; i < m_table.names.size(); ++i) {
        // The first column so named wins, in any letter case.
        if (m_table.names[i].compare(QLatin1String("NumRegisto"), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void Recordset::beginEdit()
{
    requireOpen();
    // An edit already under way is kept, so successive setValue and appendChunk calls build up one
    // row.
    if (m_editMode != adEditNone)
        return;
    if (m_lockType == adLockReadOnly || m_sourceTable.isEmpty())
        raise(ErrNotUpdatable);
    if (keyColumn() < 0) {
        throw rt::Error(ErrNotUpdatable,
                        QStringLiteral("Current Recordset does not support updating: it does not "
                                       "hold the key column NumRegisto of table %1.")
                            .arg(m_sourceTable));
    }
    // Raises ErrNoCurrentRecord at the end, before any edit state is set.
    m_editRow = currentRow();
    m_changed = QList<bool>(m_editRow.size(), false);
    m_appended = m_changed;
    m_editMode = adEditInProgress;
}

void Recordset::setValue(int index, const rt::Variant &value)
{
    beginEdit();
    m_editRow[index] = value;
    m_changed[index] = true;
}

void Recordset::appendChunk(int index, const rt::Variant &data)
{
    beginEdit();
    // The first chunk in an edit replaces the value; later ones join it, so "ab" then "cd" gives
    // "abcd", and as bytes when either side is binary.
    if (!m_appended[index]) {
        m_editRow[index] = data;
        m_appended[index] = true;
    } else if (data.type() == rt::Variant::Type::Bytes || isBinaryType(m_table.types[index])) {
        m_editRow[index] = rt::Variant::fromBytes(m_editRow[index].toBytes() + data.toBytes());
    } else {
        m_editRow[index] = rt::Variant(m_editRow[index].toString() + data.toString());
    }
    m_changed[index] = true;
}

void Recordset::AddNew()
{
    requireOpen();
    saveChanges();
    if (m_lockType == adLockReadOnly || m_sourceTable.isEmpty())
        raise(ErrNotUpdatable);
    m_editRow = QList<rt::Variant>(m_table.names.size(), rt::Variant::null());
    m_changed = QList<bool>(m_editRow.size(), false);
    m_appended = m_changed;
    m_posBeforeAdd = m_pos;
    // A placeholder row lets currentRow and the fields work on the new row; CancelUpdate removes
    // it.
    m_table.rows.append(m_editRow);
    m_pos = m_table.rows.size() - 1;
    m_editMode = adEditAdd;
    m_chunkField = -1;
}

void Recordset::saveChanges()
{
    if (m_editMode != adEditNone)
        Update();
}

namespace {
// Doubles each closing bracket, so a]b becomes [a]]b].
QString bracket(QString name)
{
    return QLatin1Char('[') + name.replace(QLatin1String("]"), QLatin1String("]]"))
        + QLatin1Char(']');
}
} // namespace

void Recordset::Update()
{
    requireOpen();
    if (m_editMode == adEditNone)
        return;
    QStringList columns;
    QList<BoundValue> binds;
    // Only columns written in this edit are bound, in column order, matching the placeholders
    // built from the same list.
    for (qsizetype i = 0; i < m_editRow.size(); ++i) {
        if (!m_changed[i])
            continue;
        columns.append(bracket(m_table.names[i]));
        BoundValue b;
        b.value = m_editRow[i];
        b.type = m_table.types[i];
        binds.append(b);
    }
    const int key = keyColumn();
    if (m_editMode == adEditAdd) {
        QString sql;
        if (columns.isEmpty()) {
            // A new row with nothing set still inserts, taking the table's defaults.
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(bracket(m_sourceTable));
        } else {
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(bracket(m_sourceTable), columns.join(QStringLiteral(", ")),
                           QStringList(columns.size(), QStringLiteral("?"))
                               .join(QStringLiteral(", ")));
        }
        m_session->execute(sql, binds);
        // The new key goes into the row so a later edit of it can find it by NumRegisto.
        if (key >= 0)
            m_editRow[key] = rt::Variant::fromInteger(m_session->lastInsertId());
    } else if (!columns.isEmpty()) {
        QStringList sets;
        for (const auto &c : columns)
            sets.append(c + QStringLiteral(" = ?"));
        BoundValue k;
        // The key is taken from the held row as last read, not from the edit, and is bound last to
        // match the WHERE placeholder.
        k.value = m_table.rows[m_pos][key];
        k.type = m_table.types[key];
        binds.append(k);
        const auto results =
            m_session->execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                   .arg(bracket(m_sourceTable), sets.join(QStringLiteral(", ")),
                                        bracket(m_table.names[key])),
                               binds);
        // Zero affected rows means the key no longer matches a row; an unknown count of -1 passes.
        if (!results.isEmpty() && results.first().rowsAffected == 0) {
            throw rt::Error(ErrRowNotLocated,
                            QStringLiteral("Row cannot be located for updating. Some "
                                           "values may have been changed since it was "
                                           "last read."));
        }
    }
    // An edit that changed nothing sends no statement but still ends here.
    m_table.rows[m_pos] = m_editRow;
    m_editMode = adEditNone;
}

void Recordset::CancelUpdate()
{
    requireOpen();
    // Undoing an AddNew removes the placeholder row and returns to the row that was current
    // before.
    if (m_editMode == adEditAdd) {
        m_table.rows.removeLast();
        m_pos = m_posBeforeAdd;
    }
    m_editMode = adEditNone;
}

// Either hands every pending result to a new record set or, with none left, closes this one and
// returns null.
std::unique_ptr<Recordset> Recordset::NextRecordset(qint64 *recordsAffected)
{
    if (m_editMode != adEditNone)
        raise(ErrNotAllowedInContext);
    if (m_pending.isEmpty()) {
        m_open = false;
        return nullptr;
    }
    auto next = std::make_unique<Recordset>();
    if (recordsAffected)
        *recordsAffected = qMax<qint64>(0, m_pending.first().rowsAffected);
    next->attach(std::move(m_pending), m_session, m_cursorType, m_lockType, QString());
    m_pending.clear();
    m_open = false;
    m_table = ResultTable();
    m_fields.reset(this, 0);
    return next;
}

void Recordset::noteFieldRead(int index)
{
    // Reading another field ends a chunked read.
    if (index != m_chunkField)
        m_chunkField = -1;
}

// Any field other than the one being read in chunks starts at 0; moving or reading another field
// resets m_chunkField.
qint64 Recordset::chunkOffset(int index) const
{
    return index == m_chunkField ? m_chunkOffset : 0;
}

void Recordset::setChunkOffset(int index, qint64 offset)
{
    m_chunkField = index;
    m_chunkOffset = offset;
}

QString fieldText(Recordset &rs, const QString &column)
{
    const rt::Variant v = rs.Fields(column).Value();
    return v.isNull() ? QString() : v.toString();
}

} // namespace ado
