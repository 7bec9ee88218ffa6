#pragma once

#include <QString>
#include <compare>
#include <cstdint>

namespace rt {

// The program's currency value: a 64-bit count of ten-thousandths.
class Currency
{
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(std::int64_t raw)
    {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    // Rounds half to even to four decimals; overflow (error 6) outside the range.
    static Currency fromDouble(double value);
    static Currency fromInt(std::int64_t whole); // overflow (error 6) outside the range

    constexpr std::int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(kScale); }

    // Plain text with "." as the decimal point and no trailing zeros ("-12.5", "3").
    QString toPlainString() const;

    // Arithmetic raises overflow (error 6) when the result leaves the range.
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency operator-() const;

    constexpr auto operator<=>(const Currency &) const = default;

private:
    std::int64_t m_raw = 0;
};

} // namespace rt
