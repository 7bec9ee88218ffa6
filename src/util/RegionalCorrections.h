#pragma once

#include <QString>
#include <cstdint>

namespace util {

// The program's own corrections of the user's regional settings, kept in the program's
// settings store (the system's settings are never changed). A correction stands over the
// system's value until the regional check forgets it and looks at the system again.
class RegionalCorrections
{
public:
    // The kept correction of a setting, or empty when there is none.
    static QString value(std::int32_t setting);
    static void set(std::int32_t setting, const QString &symbol);
    // Drops the corrections of the settings the regional check reads.
    static void forgetChecked();
};

} // namespace util
