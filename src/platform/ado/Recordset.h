#pragma once

#include "AdoTypes.h"
#include "Fields.h"
#include "ResultTable.h"

#include <memory>

namespace ado {

class Backend;
class Connection;

// A record set, read whole when it opens. Eof() and Bof() are both true only on an empty
// result; moving past the end or reading a field there raises 3021.
class Recordset
{
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    void Open(const QString &source, Connection &activeConnection,
              int cursorType = adOpenForwardOnly, int lockType = adLockReadOnly, int options = -1);
    void Close();
    int State() const;
    int CursorType() const { return m_cursorType; }
    int LockType() const { return m_lockType; }

    bool Eof() const; // raises 3704 when closed
    bool Bof() const;
    // Moving off a row with pending changes saves them first.
    void MoveNext();
    void MoveFirst();

    // Changes go to the table the record set reads (a plain single-table select opened
    // with a lock other than read-only): a changed row becomes a keyed UPDATE … WHERE
    // NumRegisto = ?, a new one an INSERT, both with bound values. Without a table, or
    // for a changed row without the key column NumRegisto, changing raises 3251.
    void AddNew();
    void Update();
    void CancelUpdate();
    int EditMode() const { return m_editMode; }

    // The next result of the statement (open when it has columns), or nothing.
    std::unique_ptr<Recordset> NextRecordset(qint64 *recordsAffected = nullptr);

    ado::Fields &fields();
    Field &Fields(const QString &name) { return fields().Item(name); }
    Field &Fields(int index) { return fields().Item(index); }

    // Used by Connection and Field.
    void attach(QList<ResultTable> results, std::shared_ptr<Backend> session, int cursorType,
                int lockType, const QString &sourceTable);
    const ResultTable &table() const { return m_table; }
    const QList<rt::Variant> &currentRow() const; // raises 3021 without a current row
    const rt::Variant &value(int index) const; // the pending value while editing
    void setValue(int index, const rt::Variant &value);
    void appendChunk(int index, const rt::Variant &data);
    void noteFieldRead(int index);
    qint64 chunkOffset(int index) const;
    void setChunkOffset(int index, qint64 offset);

private:
    void requireOpen() const;
    void beginEdit();
    int keyColumn() const;
    void saveChanges();

    bool m_open = false;
    int m_cursorType = adOpenForwardOnly;
    int m_lockType = adLockReadOnly;
    QList<ResultTable> m_pending; // later results of the same statement
    ResultTable m_table;
    qsizetype m_pos = 0; // current row; -1 before the first, size() past the last
    std::shared_ptr<Backend> m_session;
    QString m_sourceTable;
    ado::Fields m_fields;
    int m_chunkField = -1;
    qint64 m_chunkOffset = 0;
    int m_editMode = adEditNone;
    QList<rt::Variant> m_editRow;
    QList<bool> m_changed;
    QList<bool> m_appended; // AppendChunk has started on the field in this edit
    qsizetype m_posBeforeAdd = 0;
};

// A column of the current row as text; Null reads as the empty text.
QString fieldText(Recordset &rs, const QString &column);

} // namespace ado
