#pragma once

#include "runtime/Currency.h"

#include <QVariant>
#include <optional>

namespace controls {

// Values that hosts hand to the controls' variant properties, and that the controls keep
// in a PropertyBag, read with the runtime's conversions.
class ControlValues
{
public:
    // The number a value stands for when it is numeric: numbers, Booleans (True is -1), an
    // unset value (0) and texts that read as numbers; nothing otherwise.
    static std::optional<double> numeric(const QVariant &value);
    // An amount as the fixed-point type: a fixed-point value as it is, any other numeric
    // value rounded to four decimals. Raises overflow (6) outside the range, type mismatch
    // (13) for a value that is no number.
    static rt::Currency currency(const QVariant &value);
    // Lets a fixed-point value held in a QVariant convert to text (as the runtime's conversion
    // to text writes it, with the regional decimal separator) and to double, so that the
    // helpers that read properties by name can use it. Safe to call any number of times.
    static void registerCurrencyConversions();
};

} // namespace controls
