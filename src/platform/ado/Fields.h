#pragma once

#include "Field.h"

#include <memory>
#include <vector>

namespace ado {

// The fields of a record set, by name (case ignored) or by 0-based index; a name or
// index that is not there raises 3265.
class Fields
{
public:
    void reset(Recordset *owner, int count);
    int Count() const { return int(m_fields.size()); }
    Field &Item(int index);
    Field &Item(const QString &name);
    Field &operator[](int index) { return Item(index); }
    Field &operator[](const QString &name) { return Item(name); }

private:
    Recordset *m_owner = nullptr;
    std::vector<std::unique_ptr<Field>> m_fields;
};

} // namespace ado
