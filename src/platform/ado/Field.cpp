/*
 * A field is a view onto one column of its owning record set. Its name and type come from the
 * owner's table at the field's index, and its values and chunk positions are read and written
 * through the owner, so a field holds no data of its own.
 */
#include "Field.h"

#include "AdoTypes.h"
#include "Recordset.h"

namespace ado {

Field::Field(Recordset *owner, int index)
    : m_owner(owner)
    , m_index(index)
{
}

QString Field::Name() const
{
    return m_owner->table().names.value(m_index);
}

int Field::Type() const
{
    return m_owner->table().types.value(m_index);
}

rt::Variant Field::Value() const
{
    const rt::Variant &v = m_owner->value(m_index);
    m_owner->noteFieldRead(m_index);
    return v;
}

void Field::setValue(const rt::Variant &value)
{
    m_owner->setValue(m_index, value);
}

qint64 Field::ActualSize() const
{
    const rt::Variant &v = m_owner->value(m_index);
    switch (v.type()) {
    case rt::Variant::Type::Null:
    case rt::Variant::Type::Empty:
        return 0;
    case rt::Variant::Type::Bytes:
        return v.toBytes().size();
    case rt::Variant::Type::String: {
        const qsizetype n = v.toString().size();
        // Wide types count two bytes per character: a five-character string in an adVarWChar
        // column gives 10, and in adVarChar it gives 5.
        return Type() == adVarWChar || Type() == adLongVarWChar ? n * 2 : n;
    }
    case rt::Variant::Type::Integer:
    case rt::Variant::Type::Boolean:
        return 2;
    case rt::Variant::Type::Long:
    case rt::Variant::Type::Single:
        return 4;
    default: // Double, Currency, Date
        return 8;
    }
}

rt::Variant Field::GetChunk(qint64 size)
{
    const rt::Variant &v = m_owner->value(m_index);
    if (v.isNull() || v.isEmpty() || size <= 0)
        return rt::Variant::null();
    // The record set keeps the position for each column, so successive calls continue where the
    // last one stopped. With 10 bytes, offset 8 and size 5, two bytes are returned, the offset
    // becomes 10, and the next call returns Null.
    const qint64 offset = m_owner->chunkOffset(m_index);
    // Bytes are read as bytes; anything else as the characters of its text.
    const bool bytes = v.type() == rt::Variant::Type::Bytes;
    const QByteArray allBytes = bytes ? v.toBytes() : QByteArray();
    const QString allText = bytes ? QString() : v.toString();
    const qint64 total = bytes ? allBytes.size() : allText.size();
    if (offset >= total) {
        m_owner->setChunkOffset(m_index, offset);
        return rt::Variant::null();
    }
    const qint64 taken = qMin(size, total - offset);
    m_owner->setChunkOffset(m_index, offset + taken);
    return bytes ? rt::Variant::fromBytes(allBytes.mid(offset, taken))
                 : rt::Variant(allText.mid(offset, taken));
}

void Field::AppendChunk(const rt::Variant &data)
{
    m_owner->appendChunk(m_index, data);
}

} // namespace ado
