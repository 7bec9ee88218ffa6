#pragma once

#include <QString>
#include <cstdint>

namespace rt {

// Text functions with the runtime's rules. Positions are 1-based.

// Trim removes blanks (code 32) only; tabs and line ends stay.
QString trim(const QString &s);
QString ltrim(const QString &s);
QString rtrim(const QString &s);

// Mid(s, start[, length]): start < 1 or length < 0 raise error 5; past the end gives "".
QString mid(const QString &s, qsizetype start, qsizetype length = -1);
QString left(const QString &s, qsizetype length); // length < 0 raises error 5
QString right(const QString &s, qsizetype length); // length < 0 raises error 5

// InStr(start, s1, s2): 0 when not found; an empty s2 gives start (0 past the end);
// start < 1 raises error 5.
qsizetype inStr(qsizetype start, const QString &s1, const QString &s2,
                Qt::CaseSensitivity cs = Qt::CaseSensitive);
qsizetype inStr(const QString &s1, const QString &s2, Qt::CaseSensitivity cs = Qt::CaseSensitive);
// InStrRev(s1, s2[, start]): start -1 means the end; other starts < 1 raise error 5.
qsizetype inStrRev(const QString &s1, const QString &s2, qsizetype start = -1,
                   Qt::CaseSensitivity cs = Qt::CaseSensitive);

// Text comparison without regard to case: <0, 0, >0.
int compareText(const QString &a, const QString &b);
bool equalsText(const QString &a, const QString &b);

// Val: reads a leading number, skipping blanks, tabs and line feeds anywhere; sign,
// digits, one ".", an exponent (E or D), or the &H / &O prefixes; stops at the first
// other character; 0 when there is no number.
double val(const QString &s);

// CInt / CLng from a number: half to even, overflow (error 6) outside the type.
std::int16_t cint(double value);
std::int32_t clng(double value);
double roundHalfEven(double value);

// Text to number as the conversions read it under the current regional values:
// blanks around, sign, digits with thousands separators, the decimal separator, an
// exponent, or &H/&O. Returns false when the text is not a number.
bool parseNumber(const QString &s, double *out);
// Whether a text reads as a number (IsNumeric for texts).
bool isNumeric(const QString &s);

// Number to text as the conversions write it: shortest form, regional decimal
// separator, no thousands separators, "E+nn" exponent for very large or small values.
QString numberToText(double value, int significantDigits = 15);

} // namespace rt
