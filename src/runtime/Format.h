#pragma once

#include "Currency.h"

#include <QDateTime>
#include <QString>

namespace rt {

// A number as decimal digits: the whole part without leading zeros ("0" for none) and
// the fraction without trailing zeros.
struct DecimalText
{
    bool negative = false;
    QString whole = QStringLiteral("0");
    QString fraction;

    bool isZero() const { return whole == QLatin1String("0") && fraction.isEmpty(); }
};

// Exact digits of a currency value.
DecimalText decimalText(Currency value);
// Digits of a double as the runtime writes it: rounded to the given significant digits.
DecimalText decimalText(double value, int significantDigits = 15);
enum class Rounding {
    HalfAwayFromZero, // the Format function's rounding
    HalfEven, // Round and the conversions
    TowardZero, // digits cut
    AwayFromZero, // any dropped digit raises the last kept one
};
// Rounds to at most `decimals` fraction digits (negative counts as 0).
DecimalText roundDecimal(const DecimalText &value, int decimals, Rounding mode);
// Plain text with "." as the decimal point ("-12.5", "3").
QString plainText(const DecimalText &value);

// The Format function with a number mask: "0" and "#" digit placeholders, one "."
// (the regional decimal separator), "," between integer placeholders for thousands
// grouping (the regional thousands separator), quoted or backslash-escaped literals and
// other characters as they are. Rounds halves away from zero; the sign goes in front.
QString formatNumber(const DecimalText &value, const QString &mask);
QString formatNumber(Currency value, const QString &mask);
QString formatNumber(double value, const QString &mask);

// The Format function with a date mask, and the regional short-date picture:
// d/dd day, m/M/mm/MM month (minutes right after an hour), y/a runs year (two digits,
// or four for three letters or more), h/hh, n/nn, s/ss, "/" and ":" the regional date
// and time separators, quoted or escaped literals, anything else as it is.
QString formatDateTime(const QDateTime &value, const QString &format);
// The date in the regional short-date picture.
QString shortDateText(const QDate &date);

// The reading of a date text under the regional order: day, month and year numbers
// separated by blanks, "/", "-", "." or the regional date separator (a four-digit first
// number means year-month-day), optionally a time h:mm[:ss]; a time alone is the zero
// date. Two numbers are day and month of the current year. Two-digit years below 30 are
// 20xx, others 19xx. False when the text is no date, as is any text longer than
// kLongestDateText once trimmed.
bool parseDateTime(const QString &text, QDateTime *out);

// The longest text a date with its time is written in, blanks between its parts included
// ("07-12-2026 11:59:10 PM" has 22 characters). Date texts come from the database and the
// settings: a longer one is no date, and no pattern ever runs on it.
constexpr qsizetype kLongestDateText = 64;

// The longest text an amount or a number is written in, in any form this system reads
// ("-922.337.203.685.477,5807" has 25 characters, a double at most 24). A longer text is no
// number: the readers that match patterns refuse it before any pattern runs.
constexpr qsizetype kLongestNumberText = 64;

} // namespace rt
