#pragma once

#include "runtime/Variant.h"

#include <QString>

namespace ado {

class Recordset;

// One column of a record set's current row.
class Field
{
public:
    Field(Recordset *owner, int index);

    QString Name() const;
    int Type() const; // DataType
    // Raise 3021 when there is no current row.
    rt::Variant Value() const;
    void setValue(const rt::Variant &value);
    qint64 ActualSize() const; // bytes; 0 for Null
    // The next `size` bytes (binary) or characters (text) from where the last GetChunk of
    // this field stopped; Null when nothing remains.
    rt::Variant GetChunk(qint64 size);
    // The first piece after the row is edited replaces the value, later ones add to it.
    void AppendChunk(const rt::Variant &data);

private:
    Recordset *m_owner;
    int m_index;
};

} // namespace ado
