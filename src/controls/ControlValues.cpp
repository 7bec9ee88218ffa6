/*
 * Turns the values hosts hand over as QVariant into numbers and into the runtime's fixed-point
 * amount, and registers Qt converters so a QVariant holding such an amount can become text or
 * double. currency builds on numeric, so any value numeric accepts becomes an amount, and one it
 * rejects raises type mismatch.
 */
#include "ControlValues.h"

#include "runtime/RtError.h"
#include "runtime/Strings.h"
#include "runtime/Variant.h"

#include <QMetaType>
#include <mutex>

namespace controls {

std::optional<double> ControlValues::numeric(const QVariant &value)
{
    // An unset QVariant counts as zero, not as "no number".
    if (!value.isValid())
        return 0.0;
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<rt::Currency>())
        return value.value<rt::Currency>().toDouble();
    switch (type.id()) {
    case QMetaType::Bool:
        // True reads as -1, so a checked flag handed in as an amount gives -1.0.
        return value.toBool() ? -1.0 : 0.0;
    case QMetaType::QString: {
        double d = 0;
        // A text counts only if rt::parseNumber accepts it; otherwise nullopt, which currency
        // turns into type mismatch.
        if (rt::parseNumber(value.toString(), &d))
            return d;
        return std::nullopt;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    default:
        // Any other type, such as a date or a list, is no number.
        return std::nullopt;
    }
}

rt::Currency ControlValues::currency(const QVariant &value)
{
    // A fixed-point value is returned as held, without a round trip through double.
    if (value.metaType() == QMetaType::fromType<rt::Currency>())
        return value.value<rt::Currency>();
    const std::optional<double> n = numeric(value);
    if (!n)
        throw rt::Error(rt::ErrTypeMismatch);
    return rt::Currency::fromDouble(*n);
}

void ControlValues::registerCurrencyConversions()
{
    static std::once_flag once;
    // call_once runs the registration a single time per process, even if several threads ask at
    // once.
    std::call_once(once, [] {
        QMetaType::registerConverter<rt::Currency, QString>(
            [](const rt::Currency &c) { return rt::Variant(c).toString(); });
        QMetaType::registerConverter<rt::Currency, double>(&rt::Currency::toDouble);
    });
}

} // namespace controls
