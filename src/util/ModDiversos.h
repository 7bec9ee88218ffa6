#pragma once

#include "runtime/Currency.h"
#include "runtime/Variant.h"

#include <QString>

namespace util {

// Module procedures of the utility library that live outside the utility object.

// Reads the user's regional values once at start-up into the regional fields of
// globals() and into the runtime's conversions, repairing values the program cannot
// work with. The repairs are kept by the program, never written to the system.
void CheckRegionalSettings();

// "h:m" as hours and minutes of two digits joined by the regional time separator; Empty
// when the text holds no ":" or anything fails.
rt::Variant FormatLocalTime(const QString &Texto);

// A number shown with the regional separators as a currency value (0 without digits).
// The two further texts are accepted and not used.
rt::Currency StringToCurrency(const QString &Texto, const QString &Ignorado1 = QString(),
                              const QString &Ignorado2 = QString());

} // namespace util
