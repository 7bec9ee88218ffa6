#pragma once

#include "runtime/Currency.h"
#include "runtime/Variant.h"

#include <QString>
#include <QVariant>

namespace util {
class EDiv;
} // namespace util

namespace listview {

// What a typed cell shows, the key text it keeps and the typed value it sorts by, with
// the program's regional settings.
struct CellText
{
    QString display;
    QString sortKey;
    QVariant sortValue; // invalid for text columns: they sort by what they show
    bool written = false; // false for a type that writes nothing
};

// Text columns show what they are given and have no sort key of their own.
inline bool isTextColumn(std::int32_t type)
{
    return type == 0 || type == 2;
}

// Column types: 0 and 2 text, 1 number, 3 date, 4 code of a value list, 5 time of day.
// A number column raises a type mismatch for a value that is no amount.
CellText formatCell(std::int32_t type, int decimalPlaces, const QString &defValuesList,
                    const rt::Variant &value);

// A number's key text, in the order of the amounts when compared as text: four decimals
// after a point, no grouping, "0" on the left up to 20 characters; a negative amount is "-"
// and the nines' complement of those 20 characters. Raises a type mismatch for a value that
// is no amount.
QString amountSortKey(const rt::Variant &value);

// What a typed cell sorts by, from the value its key was made of: amounts in
// ten-thousandths (anything that is no amount, Null included, as 0), dates with their
// time in milliseconds, times of day in minutes, codes of a value list by the text they
// show. A date or time that cannot be read sorts before all others.
QVariant typedSortValue(std::int32_t type, const rt::Variant &keyValue, const QString &display);

// A number column's shown text read back as an amount.
rt::Currency displayToCurrency(const QString &display);

// The utility object the cells are formatted with.
const util::EDiv &cellEDiv();

} // namespace listview
