// Regional settings: the user's values with this program's corrections over them. The
// corrections live in the program's settings store; the system is never changed.
#include "EDiv.h"

#include "RegionalCorrections.h"
#include "RegionalSource.h"

#include "runtime/Strings.h"

namespace util {

rt::Variant EDiv::Get_locale(std::int32_t LocalSetting) const
{
    const QString stored = RegionalCorrections::value(LocalSetting);
    if (!stored.isEmpty())
        return rt::trim(stored);
    const rt::Variant system = regionalSource().value(LocalSetting);
    if (system.isEmpty() || system.isNull())
        return rt::Variant();
    return rt::trim(system.toString());
}

void EDiv::Set_locale(std::int32_t Setting, const QString &Symbol) const
{
    RegionalCorrections::set(Setting, Symbol);
}

} // namespace util
