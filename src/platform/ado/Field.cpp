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
    const rt::Variant &v = m_owner->currentRow().at(m_index);
    m_owner->noteFieldRead(m_index);
    return v;
}

void Field::setValue(const rt::Variant &)
{
    raise(ErrNotUpdatable);
}

qint64 Field::ActualSize() const
{
    const rt::Variant &v = m_owner->currentRow().at(m_index);
    switch (v.type()) {
    case rt::Variant::Type::Null:
    case rt::Variant::Type::Empty:
        return 0;
    case rt::Variant::Type::Bytes:
        return v.toBytes().size();
    case rt::Variant::Type::String: {
        const qsizetype n = v.toString().size();
        return Type() == adVarWChar || Type() == adLongVarWChar ? n * 2 : n;
    }
    default:
        return v.toString().size();
    }
}

rt::Variant Field::GetChunk(qint64 size)
{
    const rt::Variant &v = m_owner->currentRow().at(m_index);
    if (v.isNull() || v.isEmpty() || size <= 0)
        return rt::Variant::null();
    const qint64 offset = m_owner->chunkOffset(m_index);
    if (v.type() == rt::Variant::Type::Bytes) {
        const QByteArray &all = v.toBytes();
        if (offset >= all.size()) {
            m_owner->setChunkOffset(m_index, offset);
            return rt::Variant::null();
        }
        const QByteArray piece = all.mid(offset, size);
        m_owner->setChunkOffset(m_index, offset + piece.size());
        return rt::Variant::fromBytes(piece);
    }
    const QString all = v.toString();
    if (offset >= all.size()) {
        m_owner->setChunkOffset(m_index, offset);
        return rt::Variant::null();
    }
    const QString piece = all.mid(offset, size);
    m_owner->setChunkOffset(m_index, offset + piece.size());
    return rt::Variant(piece);
}

void Field::AppendChunk(const rt::Variant &)
{
    raise(ErrNotUpdatable);
}

} // namespace ado
