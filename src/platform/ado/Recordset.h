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
    void MoveNext();
    void MoveFirst();

    ado::Fields &fields();
    Field &Fields(const QString &name) { return fields().Item(name); }
    Field &Fields(int index) { return fields().Item(index); }

    // Used by Connection and Field.
    void attach(QList<ResultTable> results, std::shared_ptr<Backend> session, int cursorType,
                int lockType, const QString &sourceTable);
    const ResultTable &table() const { return m_table; }
    const QList<rt::Variant> &currentRow() const; // raises 3021 without a current row
    void noteFieldRead(int index);
    qint64 chunkOffset(int index) const;
    void setChunkOffset(int index, qint64 offset);

private:
    void requireOpen() const;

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
};

} // namespace ado
