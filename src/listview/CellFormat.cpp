/*
 * Turns a raw value into the cell text for its column type: 0 and 2 as plain text, 1 as an amount,
 * 3 as a date, 4 as a code looked up in a value list, and 5 as a time. Along with the display
 * text, formatCell also yields a text sort key and a typed sort value, so that sorting sees
 * amounts, dates and times by their value. All formatting goes through cellEDiv, the program's
 * global EDiv or a fixed fallback.
 */
#include "CellFormat.h"

#include "runtime/Format.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"
#include "util/EDiv.h"
#include "util/ModDiversos.h"
#include "util/ProgramGlobals.h"

#include <limits>

using namespace util;

namespace listview {

namespace {

// The smallest value makes unreadable dates and times sort before every readable one.
constexpr qlonglong kUnreadable = std::numeric_limits<qlonglong>::min();
constexpr qlonglong kMillisecondsPerDay = 86400000;

qlonglong dateSortValue(const rt::Variant &value)
{
    QDateTime when;
    if (value.type() == rt::Variant::Type::Date)
        when = value.toDateTime();
    else if (!rt::parseDateTime(value.toString(), &when))
        return kUnreadable;
    // This yields one number per instant. Noon on Julian day 2 gives 2 × 86400000 + 43200000 =
    // 216000000.
    return when.date().toJulianDay() * kMillisecondsPerDay + when.time().msecsSinceStartOfDay();
}

// Reads "h:mm" as minutes: " 2 : 30" gives 150. A text with no colon or with non-numeric parts is
// unreadable.
qlonglong timeSortValue(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return kUnreadable;
    const QString hours = rt::trim(text.left(colon));
    const QString minutes = rt::trim(text.mid(colon + 1));
    if (!rt::isNumeric(hours) || !rt::isNumeric(minutes))
        return kUnreadable;
    return qlonglong(rt::val(hours)) * 60 + qlonglong(rt::val(minutes));
}

} // namespace

const EDiv &cellEDiv()
{
    if (const EDiv *const e = globals().GlobalEDiv.get())
        return *e;
    static const EDiv standIn; // before start-up has created the program's one
    return standIn;
}

QString amountSortKey(const rt::Variant &value)
{
    constexpr qsizetype kWidth = 20; // the largest amount's digits, its point and four decimals
    const rt::Currency amount = rt::Variant(value.toString()).toCurrency();
    const QString plain =
        cellEDiv().FDNum(amount, 4, 0, 0, QStringLiteral("SSM"), QStringLiteral("."));
    if (amount.raw() >= 0)
        return cellEDiv().Zerar(plain, kWidth);
    // Compared as text, a negative key must come before every other key and before those of
    // smaller magnitude: "-" sorts before every digit, and the nines' complement of the
    // padded magnitude turns a larger magnitude into a smaller text.
    QString key = cellEDiv().Zerar(plain.mid(1), kWidth);
    // Worked example: -2 and -10 pad to "…02.0000" and "…10.0000". Their complements are
    // "…97.9999" and "…89.9999", so -10 comes first.
    for (QChar &c : key) {
        if (c.isDigit())
            c = QChar(u'9' - (c.unicode() - u'0'));
    }
    return QLatin1Char('-') + key;
}

QVariant typedSortValue(std::int32_t type, const rt::Variant &keyValue, const QString &display)
{
    try {
        switch (type) {
        case 1:
            return QVariant(qlonglong(rt::Variant(keyValue.toString()).toCurrency().raw()));
        case 3:
            return QVariant(dateSortValue(keyValue));
        case 4:
            return QVariant(display);
        case 5:
            return QVariant(timeSortValue(keyValue.toString()));
        default:
            return {};
        }
    } catch (const rt::Error &) {
        // A failed amount sorts as 0, while a failed date or time sorts as unreadable.
        return QVariant(type == 1 ? qlonglong(0) : kUnreadable);
    }
}

CellText formatCell(std::int32_t type, int decimalPlaces, const QString &defValuesList,
                    const rt::Variant &value)
{
    const EDiv &e = cellEDiv();
    CellText cell;
    // Any other type writes nothing: the cell comes back with empty texts and no sort value.
    cell.written = type >= 0 && type <= 5;
    switch (type) {
    case 0:
    case 2:
        cell.display = value.toString();
        break;
    case 1: {
        // Both conversions come first: a value that is no amount changes nothing.
        const rt::Currency amount = value.toCurrency();
        cell.sortKey = amountSortKey(value);
        cell.display = e.FDNum(amount, std::int16_t(decimalPlaces));
        break;
    }
    case 3:
        cell.display = e.GData(value.toString());
        cell.sortKey = value.toString();
        break;
    case 4:
        cell.sortKey = value.toString();
        cell.display =
            cell.sortKey.isEmpty() ? QString() : e.eselChave(cell.sortKey, defValuesList);
        break;
    case 5:
        cell.sortKey = value.toString();
        cell.display = FormatLocalTime(cell.sortKey).toString();
        break;
    default:
        break;
    }
    if (cell.written)
        cell.sortValue = typedSortValue(type, value, cell.display);
    return cell;
}

rt::Currency displayToCurrency(const QString &display)
{
    return StringToCurrency(display);
}

} // namespace listview
