/*
 * Implements the runtime's 1-based text functions and its reading and writing of numbers. Position
 * arguments are checked first and raise ErrInvalidCall before any Qt call sees them, and Qt's
 * 0-based results are shifted up by one. val and parseNumber share readRadix and readDecimal,
 * which gather a number into an ASCII buffer that asciiToDouble reads in the C locale. val takes
 * '.' as the point and stops at the first other character, while parseNumber uses the regional
 * separators and requires the whole text to be consumed. numberToText writes numbers back with the
 * regional decimal separator.
 */
#include "Strings.h"

#include "Regional.h"
#include "RtError.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace rt {

QString ltrim(const QString &s)
{
    qsizetype i = 0;
    // A text of blanks only leaves i at size, and mid(size) gives the empty text.
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

QString rtrim(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString trim(const QString &s)
{
    return ltrim(rtrim(s));
}

QString mid(const QString &s, qsizetype start, qsizetype length)
{
    // Start is 1-based: mid("abc", 2, 1) becomes QString::mid(1, 1) and gives "b".
    if (start < 1)
        throw Error(ErrInvalidCall);
    if (length < -1)
        throw Error(ErrInvalidCall);
    // Runs after both argument checks, so a bad length still raises even when start lies past the
    // end.
    if (start > s.size())
        return QString();
    // -1 means "to the end"; any other length that runs past the end is clipped by QString::mid.
    return length == -1 ? s.mid(start - 1) : s.mid(start - 1, length);
}

QString left(const QString &s, qsizetype length)
{
    if (length < 0)
        throw Error(ErrInvalidCall);
    return s.left(length);
}

QString right(const QString &s, qsizetype length)
{
    if (length < 0)
        throw Error(ErrInvalidCall);
    return s.right(length);
}

qsizetype inStr(qsizetype start, const QString &s1, const QString &s2, Qt::CaseSensitivity cs)
{
    if (start < 1)
        throw Error(ErrInvalidCall);
    // Start may be one past the end: inStr(4, "abc", "") gives 4, while inStr(5, "abc", "") gives
    // 0.
    if (start > s1.size() + 1)
        return 0;
    if (s2.isEmpty())
        return start;
    const qsizetype at = s1.indexOf(s2, start - 1, cs);
    // indexOf is 0-based: "c" in "abc" is found at 2 and returned as 3, and -1 becomes 0.
    return at < 0 ? 0 : at + 1;
}

qsizetype inStr(const QString &s1, const QString &s2, Qt::CaseSensitivity cs)
{
    return inStr(1, s1, s2, cs);
}

qsizetype inStrRev(const QString &s1, const QString &s2, qsizetype start, Qt::CaseSensitivity cs)
{
    if (start == 0 || start < -1)
        throw Error(ErrInvalidCall);
    // An empty s1 gives 0 before start is compared with its size, even when s2 is also empty.
    if (s1.isEmpty())
        return 0;
    if (start == -1)
        start = s1.size();
    if (start > s1.size())
        return 0;
    if (s2.isEmpty())
        return start;
    // The match must end at or before position start.
    const qsizetype from = start - s2.size();
    if (from < 0)
        return 0;
    // Example: inStrRev("abcabc", "bc", 4) gives from = 2, and lastIndexOf finds index 1, so the
    // result is 2 (that match ends at position 3).
    const qsizetype at = s1.lastIndexOf(s2, from, cs);
    return at < 0 ? 0 : at + 1;
}

int compareText(const QString &a, const QString &b)
{
    // Only the sign of the result carries meaning; case is folded by Unicode values, not by a
    // locale's collation.
    return QString::compare(a, b, Qt::CaseInsensitive);
}

bool equalsText(const QString &a, const QString &b)
{
    return compareText(a, b) == 0;
}

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int digitOf(QChar c)
{
    if (isDigit(c))
        return c.unicode() - '0';
    // Hex letters are accepted in either case; any other character gives -1, and readRadix stops
    // there.
    const char16_t l = c.toLower().unicode();
    return (l >= 'a' && l <= 'f') ? l - 'a' + 10 : -1;
}

// The value of a &H / &O literal: 16-bit values are read as Integer, 32-bit as Long.
double radixValue(quint64 v)
{
    // Each value is read as two's complement at its width: &HFFFF gives -1 and &H8000 gives
    // -32768, while &H10000 is the Long 65536.
    if (v <= 0xFFFF)
        return double(std::int16_t(std::uint16_t(v)));
    if (v <= 0xFFFFFFFFull)
        return double(std::int32_t(std::uint32_t(v)));
    throw Error(ErrOverflow);
}

// Reads &H or &O digits from s at i (just after the prefix); returns the count read.
int readRadix(const QString &s, qsizetype i, int base, quint64 *value)
{
    quint64 v = 0;
    int count = 0;
    for (; i < s.size(); ++i) {
        const int d = digitOf(s.at(i));
        // A digit beyond the base ends the number, so "&O78" reads only the 7.
        if (d < 0 || d >= base)
            break;
        v = v * base + quint64(d);
        // Checked after every digit, so a long run of digits raises before the 64-bit accumulator
        // could wrap.
        if (v > 0xFFFFFFFFull)
            throw Error(ErrOverflow);
        ++count;
    }
    *value = v;
    return count;
}

// Collects "[sign]digits[.digits][E[sign]digits]" from s at i into ascii; the decimal
// point character is given. Returns the position after the number.
qsizetype readDecimal(const QString &s, qsizetype i, const QString &point, const QString &group,
                      std::string *ascii, bool *anyDigit)
{
    *anyDigit = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        ascii->push_back(char(s.at(i++).unicode()));
    bool seenPoint = false;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (isDigit(c)) {
            ascii->push_back(char(c.unicode()));
            *anyDigit = true;
            ++i;
        } else if (!seenPoint && !point.isEmpty() && s.mid(i, point.size()) == point) {
            // A regional point of any length is written as '.', which is what strtod_l in the C
            // locale reads.
            ascii->push_back('.');
            seenPoint = true;
            i += point.size();
        } else if (!seenPoint && !group.isEmpty() && *anyDigit && s.mid(i, group.size()) == group) {
            // Group separators are dropped only after a digit and before the point: with ',' as
            // the group, "1,234.5" collects "1234.5", but ",5" and "1.2,3" stop at the comma.
            i += group.size();
        } else {
            break;
        }
    }
    // An exponent needs digits both before and after it; "2E" or "2E+" leave i at the E, so
    // parseNumber sees text left over and val ignores it.
    if (*anyDigit && i < s.size()) {
        const QChar e = s.at(i).toUpper();
        if (e == QLatin1Char('E') || e == QLatin1Char('D')) {
            qsizetype j = i + 1;
            std::string exp = "e";
            if (j < s.size() && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-')))
                exp.push_back(char(s.at(j++).unicode()));
            const qsizetype digitsStart = j;
            while (j < s.size() && isDigit(s.at(j)))
                exp.push_back(char(s.at(j++).unicode()));
            if (j > digitsStart) {
                ascii->append(exp);
                i = j;
            }
        }
    }
    return i;
}

// The collected "[sign]digits[.digits][e[sign]digits]" as a double, read in the "C" locale:
// the program's own locale (Portuguese at the sites) must never decide what a decimal point
// is. A number beyond the range of a double ("1e400") is an overflow.
double asciiToDouble(const std::string &ascii)
{
    // Created once for the whole process; strtod_l with it ignores whatever setlocale has chosen.
    static const locale_t kCLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const double d = strtod_l(ascii.c_str(), nullptr, kCLocale);
    // Only an infinite result raises; a value too small for a double, like "1e-400", comes back as
    // zero or a subnormal.
    if (std::isinf(d))
        throw Error(ErrOverflow);
    return d;
}

} // namespace

double val(const QString &input)
{
    QString s;
    s.reserve(input.size());
    // Removed everywhere, so "1 2 3" reads as 123; a carriage return is kept and ends the number.
    for (const QChar c : input) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            s.append(c);
    }
    if (s.size() >= 2 && s.at(0) == QLatin1Char('&')) {
        const QChar p = s.at(1).toUpper();
        if (p == QLatin1Char('H') || p == QLatin1Char('O')) {
            quint64 v = 0;
            // The digit count is not checked: "&H" alone or "&HZZ" gives 0, and text after the
            // digits is ignored.
            readRadix(s, 2, p == QLatin1Char('H') ? 16 : 8, &v);
            return radixValue(v);
        }
    }
    std::string ascii;
    bool anyDigit = false;
    readDecimal(s, 0, QStringLiteral("."), QString(), &ascii, &anyDigit);
    // A bare sign or point, such as "-" or ".", has no digit and gives 0.
    if (!anyDigit)
        return 0.0;
    return asciiToDouble(ascii);
}

double roundHalfEven(double value)
{
    // The caller's rounding mode is saved and restored; in FE_TONEAREST, nearbyint sends ties to
    // even: 2.5 gives 2, 3.5 gives 4.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(saved);
    return r;
}

std::int16_t cint(double value)
{
    const double r = roundHalfEven(value);
    // The range is checked on the rounded value: 32767.4 passes as 32767, while 32767.5 rounds to
    // 32768 and overflows. NaN fails every comparison, hence its own test.
    if (std::isnan(r) || r < -32768.0 || r > 32767.0)
        throw Error(ErrOverflow);
    return std::int16_t(r);
}

std::int32_t clng(double value)
{
    const double r = roundHalfEven(value);
    // -2147483648.5 rounds to the even -2147483648 and fits.
    if (std::isnan(r) || r < -2147483648.0 || r > 2147483647.0)
        throw Error(ErrOverflow);
    return std::int32_t(r);
}

bool parseNumber(const QString &input, double *out)
{
    // Unlike val, only whitespace around the text is stripped (tabs and line ends included); an
    // inner blank that is not the thousands separator makes the text no number.
    const QString s = input.trimmed();
    if (s.isEmpty())
        return false;
    if (s.size() >= 2 && s.at(0) == QLatin1Char('&')) {
        const QChar p = s.at(1).toUpper();
        // '&' followed by anything other than H or O is not a number, where val would give 0.
        if (p != QLatin1Char('H') && p != QLatin1Char('O'))
            return false;
        quint64 v = 0;
        const int n = readRadix(s, 2, p == QLatin1Char('H') ? 16 : 8, &v);
        // Every character after the prefix must be a digit of the base: "&H1G" and "&H" both fail.
        if (n == 0 || 2 + n != s.size())
            return false;
        *out = radixValue(v);
        return true;
    }
    const Regional &reg = regional();
    std::string ascii;
    bool anyDigit = false;
    const qsizetype end =
        readDecimal(s, 0, reg.decimalSeparator, reg.thousandsSeparator, &ascii, &anyDigit);
    // "12abc" fails here, though val gives 12.
    if (!anyDigit || end != s.size())
        return false;
    *out = asciiToDouble(ascii);
    return true;
}

bool isNumeric(const QString &s)
{
    double ignored = 0;
    // parseNumber raises overflow for texts such as "1e400" or "&H100000000" instead of returning
    // false; catching it makes those texts not numeric.
    try {
        return parseNumber(s, &ignored);
    } catch (const Error &) {
        return false;
    }
}

QString numberToText(double value, int significantDigits)
{
    // log10(0) is minus infinity, so zero and -0 are both handled here and print as "0".
    if (value == 0.0)
        return QStringLiteral("0");
    const double mag = std::fabs(value);
    // The power of ten of the leading digit: 1234.5 gives 3, and 0.00012 gives -4.
    const int exp10 = int(std::floor(std::log10(mag)));
    QString text;
    // With 15 digits, 1.5e20 (exp10 20) and 0.00001 (exp10 -5) take the exponent form, while
    // 0.0001 (exp10 -4) does not.
    if (exp10 >= significantDigits || exp10 < -4) {
        // "1.5E+20", "1E-05"
        QString m = QString::number(value, 'e', significantDigits - 1);
        const qsizetype e = m.indexOf(QLatin1Char('e'));
        QString mant = m.left(e);
        QString ex = m.mid(e + 1);
        // Zeros are stripped only when a point is present: "1.500000000000000" becomes "1.5".
        if (mant.contains(QLatin1Char('.'))) {
            while (mant.endsWith(QLatin1Char('0')))
                mant.chop(1);
            if (mant.endsWith(QLatin1Char('.')))
                mant.chop(1);
        }
        const QChar sign = ex.at(0) == QLatin1Char('-') ? QLatin1Char('-') : QLatin1Char('+');
        QString digits =
            ex.mid(ex.at(0) == QLatin1Char('-') || ex.at(0) == QLatin1Char('+') ? 1 : 0);
        // The exponent ends with at least two digits and no spare leading zeros: "5" becomes "05",
        // and "300" keeps all three.
        while (digits.size() > 2 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        text = mant + QLatin1Char('E') + sign + digits.rightJustified(2, QLatin1Char('0'));
    } else {
        // The decimals are the significant digits left after the integer part: 1234.5 with 15
        // digits gets 11 decimals, which are then stripped back to "1234.5".
        text = QString::number(value, 'f', qMax(0, significantDigits - 1 - exp10));
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
    }
    const QString &point = regional().decimalSeparator;
    // Done last, after the '.'-based trimming; the text holds no thousands separators, so the
    // point is the only '.' present.
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

} // namespace rt
