#include "Currency.h"

#include "RtError.h"

#include <QtGlobal>
#include <charconv>
#include <cmath>
#include <string>

namespace rt {

// Rounds on the shortest decimal form of the double ("0.00015", not 1.4999…e-4), so a
// value typed or stored as text rounds the way it reads, half to even.
Currency Currency::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw Error(ErrOverflow);
    if (value == 0.0)
        return Currency();
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string text(buf, res.ptr);
    const bool negative = text.front() == '-';
    const std::size_t ePos = text.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (text[i] != '.')
            digits.push_back(text[i]);
    }
    const int exp10 = std::stoi(text.substr(ePos + 1));
    // value = 0.digits * 10^(exp10 + 1); we want round(value * 10^4).
    const int intDigits = exp10 + 1 + 4; // digits that land before the decimal point
    if (intDigits > 20)
        throw Error(ErrOverflow);
    __int128 whole = 0;
    for (int i = 0; i < intDigits; ++i)
        whole = whole * 10 + (i < int(digits.size()) && i >= 0 ? digits[i] - '0' : 0);
    // Dropped part: first dropped digit and whether anything after it is non-zero.
    int first = 0;
    bool rest = false;
    for (int i = qMax(intDigits, 0); i < int(digits.size()); ++i) {
        if (i == intDigits)
            first = digits[i] - '0';
        else if (digits[i] != '0')
            rest = true;
    }
    if (intDigits < 0) {
        first = 0; // far below half a ten-thousandth
        rest = true;
    }
    if (first > 5 || (first == 5 && (rest || (whole % 2) != 0)))
        ++whole;
    if (negative)
        whole = -whole;
    if (whole > INT64_MAX || whole < INT64_MIN)
        throw Error(ErrOverflow);
    return fromRaw(static_cast<std::int64_t>(whole));
}

Currency Currency::fromInt(std::int64_t whole)
{
    std::int64_t raw = 0;
    if (__builtin_mul_overflow(whole, kScale, &raw))
        throw Error(ErrOverflow);
    return fromRaw(raw);
}

QString Currency::toPlainString() const
{
    const bool negative = m_raw < 0;
    // Work on the unsigned magnitude so that the minimum value has a magnitude too.
    const std::uint64_t mag =
        negative ? std::uint64_t(0) - std::uint64_t(m_raw) : std::uint64_t(m_raw);
    const std::uint64_t whole = mag / kScale;
    std::uint64_t frac = mag % kScale;
    QString text = QString::number(whole);
    if (frac != 0) {
        QString digits = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

Currency Currency::operator+(Currency other) const
{
    std::int64_t r = 0;
    if (__builtin_add_overflow(m_raw, other.m_raw, &r))
        throw Error(ErrOverflow);
    return fromRaw(r);
}

Currency Currency::operator-(Currency other) const
{
    std::int64_t r = 0;
    if (__builtin_sub_overflow(m_raw, other.m_raw, &r))
        throw Error(ErrOverflow);
    return fromRaw(r);
}

Currency Currency::operator-() const
{
    return fromRaw(0) - *this;
}

} // namespace rt
