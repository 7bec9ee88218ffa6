/*
 * Owns one Field per record-set column, rebuilt by reset, and finds them by index or by name.
 */
#include "Fields.h"

#include "AdoTypes.h"

namespace ado {

void Fields::reset(Recordset *owner, int count)
{
    m_owner = owner;
    m_fields.clear();
    for (int i = 0; i < count; ++i)
        m_fields.push_back(std::make_unique<Field>(owner, i));
}

Field &Fields::Item(int index)
{
    if (index < 0 || index >= Count())
        raise(ErrItemNotFound);
    return *m_fields[size_t(index)];
}

Field &Fields::Item(const QString &name)
{
    // Blanks around the requested name are dropped, and when two columns share a name the first
    // one wins.
    const QString wanted = name.trimmed();
    for (auto &f : m_fields) {
        if (f->Name().compare(wanted, Qt::CaseInsensitive) == 0)
            return *f;
    }
    raise(ErrItemNotFound);
}

} // namespace ado
