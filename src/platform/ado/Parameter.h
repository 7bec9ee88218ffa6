#pragma once

#include "AdoTypes.h"
#include "runtime/Variant.h"

#include <QString>

namespace ado {

// One parameter of a command: name, type, direction, size and value. Output values are
// written back after the command runs.
class Parameter
{
public:
    Parameter(const QString &name = {}, int type = adEmpty, int direction = adParamInput,
              qint64 size = 0, const rt::Variant &value = {})
        : m_name(name)
        , m_type(type)
        , m_direction(direction)
        , m_size(size)
        , m_value(value)
    {
    }

    QString Name() const { return m_name; }
    int Type() const { return m_type; }
    int Direction() const { return m_direction; }
    qint64 Size() const { return m_size; }
    rt::Variant Value() const { return m_value; }
    void setValue(const rt::Variant &value) { m_value = value; }

private:
    QString m_name;
    int m_type;
    int m_direction;
    qint64 m_size;
    rt::Variant m_value;
};

} // namespace ado
