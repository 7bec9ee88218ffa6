/*
 * Keeps each correction in the runtime's settings store under the program's name and section
 * "Regional", keyed by the setting's number as text.
 */
#include "RegionalCorrections.h"

#include "RegionalSource.h"

#include "runtime/ProgramName.h"
#include "runtime/Services.h"

namespace util {

namespace {
const QString kSection = QStringLiteral("Regional");
} // namespace

QString RegionalCorrections::value(std::int32_t setting)
{
    return rt::settings().value(rt::programName(), kSection, QString::number(setting));
}

void RegionalCorrections::set(std::int32_t setting, const QString &symbol)
{
    rt::settings().setValue(rt::programName(), kSection, QString::number(setting), symbol);
}

void RegionalCorrections::forgetChecked()
{
    for (const std::int32_t setting : {LocaleSepDecimal, LocaleSepMilhares, LocaleAgrupamento,
                                       LocaleSepData, LocaleSepHora, LocaleFormatoData}) {
        // Forgetting writes an empty value, which value() reports as no correction; settings
        // already empty are not written.
        if (!value(setting).isEmpty())
            set(setting, QString());
    }
}

} // namespace util
