#pragma once

#include <QString>

namespace rt {

// The program's name as its windows, tray tip, settings store and stored rows know it.
inline QString programName()
{
    return QStringLiteral("Dravik");
}

} // namespace rt
