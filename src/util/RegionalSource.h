#pragma once

#include "runtime/Services.h"
#include "runtime/Variant.h"

#include <cstdint>

// Where the user's regional values come from before this program's own corrections: the
// system locale, or a table that a test installs.
class RegionalSource
{
public:
    virtual ~RegionalSource() = default;
    // The value of one setting by its old locale identifier (14 decimal separator, 15
    // thousands separator, 16 digit grouping, 29 date separator, 30 time separator, 31
    // short-date format), or Empty when it cannot be read.
    virtual rt::Variant value(std::int32_t setting) const = 0;
};

RegionalSource &regionalSource();
// Installs a source (not owned; nullptr restores the system locale).
void setRegionalSource(RegionalSource *source);
using ScopedRegionalSource = rt::ScopedService<RegionalSource, setRegionalSource>;
