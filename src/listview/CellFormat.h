#pragma once

#include "runtime/Currency.h"
#include "runtime/Variant.h"

#include <QString>

// What a typed cell shows and the key it sorts by, with the program's regional settings.
struct CellText
{
    QString display;
    QString sortKey;
    bool written = false; // false for a type that writes nothing
};

// Text columns show what they are given and have no sort key of their own.
inline bool isTextType(std::int32_t type)
{
    return type == 0 || type == 2;
}

// Column types: 0 and 2 text, 1 number, 3 date, 4 code of a value list, 5 time of day.
// A number column raises a type mismatch for a value that is no amount.
CellText formatCell(std::int32_t type, int decimalPlaces, const QString &defValuesList,
                    const rt::Variant &value);

// A number column's shown text read back as an amount.
rt::Currency displayToCurrency(const QString &display);
