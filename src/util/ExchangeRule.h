#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace ado {
class Connection;
}

namespace util {

// The rule of the exchange rates kept in the table "cambios": the column that holds a year's
// rates, and how an amount goes through one rate or, in the earlier era, through the cross
// currency. Blank codes and year take the program's defaults MoedaSecundaria, MoedaPadrao
// and AnoCambios.
class ExchangeRule
{
public:
    // How a cross rate holds the amount between its two steps.
    enum class CrossStep {
        Single, // rounded to a 32-bit float, like the rates themselves
        Double, // kept whole, so large amounts keep their cents
    };

    // A code's rate in rateColumn(): 1 for a code the table does not hold, nullopt for a
    // Null rate.
    using RateOf = std::function<std::optional<float>(const QString &code)>;

    ExchangeRule(const QString &CrossCurrencyCode, const QString &HomeCurrencyCode,
                 const QString &Year, CrossStep step = CrossStep::Single);

    // The year the rule works in, the default taken.
    const QString &year() const { return m_year; }
    // "valor1" for the years after "2001" (compared as texts), "valor" for the others.
    QString rateColumn() const;
    // The home currency passes unchanged, without a rate.
    bool isHome(const QString &code) const;

    // Amount converted from code: "-" divides by its rate, "+" multiplies; nullopt for any
    // other operation. The cross currency's rate is asked first. A Null rate, or a zero one
    // that divides, raises rt::Error.
    std::optional<double> convert(double amount, const QString &code, const QString &operation,
                                  const RateOf &rateOf) const;

    // One rate from the table on conn: 1 without a row, nullopt when Null. Raises rt::Error
    // when the table cannot be read.
    static std::optional<float> readRate(ado::Connection &conn, const QString &code,
                                         const QString &column);

private:
    QString m_cross;
    QString m_home;
    QString m_year;
    bool m_later;
    CrossStep m_step;
};

} // namespace util
