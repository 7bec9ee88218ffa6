// Regional settings: the user's values with this program's corrections over them. The
// corrections live in the program's settings store; the system is never changed.
#include "EDiv.h"

#include "RegionalSource.h"

#include "runtime/ProgramName.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

namespace {
const QString kSection = QStringLiteral("Regional");
} // namespace

rt::Variant EDiv::Get_locale(std::int32_t LocalSetting) const
{
    const QString stored =
        rt::settings().value(rt::programName(), kSection, QString::number(LocalSetting));
    if (!stored.isEmpty())
        return rt::trim(stored);
    const rt::Variant system = regionalSource().value(LocalSetting);
    if (system.isEmpty() || system.isNull())
        return rt::Variant();
    return rt::trim(system.toString());
}

void EDiv::Set_locale(std::int32_t Setting, const QString &Symbol) const
{
    rt::settings().setValue(rt::programName(), kSection, QString::number(Setting), Symbol);
}
