#pragma once

#include "runtime/Services.h"
#include "runtime/Variant.h"

#include <cstdint>

class QLocale;

namespace util {

// The identifiers of the regional settings the program reads (GetLocaleInfo numbers).
enum LocaleSetting : std::int32_t {
    LocaleSepDecimal = 14,
    LocaleSepMilhares = 15,
    LocaleAgrupamento = 16,
    LocaleSepData = 29,
    LocaleSepHora = 30,
    LocaleFormatoData = 31,
};

// Where the user's regional values come from before this program's own corrections: the
// system locale, or a table that a test installs.
class RegionalSource
{
public:
    virtual ~RegionalSource() = default;
    // The value of one setting by its identifier (a LocaleSetting), or Empty when it cannot
    // be read.
    virtual rt::Variant value(std::int32_t setting) const = 0;

    // The value of one setting as a locale gives it: the system source reads the system's
    // locale this way.
    static rt::Variant valueOf(const QLocale &locale, std::int32_t setting);
};

RegionalSource &regionalSource();
// Installs a source (not owned; nullptr restores the system locale).
void setRegionalSource(RegionalSource *source);
using ScopedRegionalSource = rt::ScopedService<RegionalSource, setRegionalSource>;

} // namespace util
