#pragma once

#include "platform/ado/Recordset.h"

#include <QString>

// A column of the current row as text; Null reads as the empty text.
inline QString fieldText(ado::Recordset &rs, const QString &column)
{
    const rt::Variant v = rs.Fields(column).Value();
    return v.isNull() ? QString() : v.toString();
}
