/*
 * Converts an amount from a currency code either by that code's rate alone or, in years up to
 * "2001", through the cross currency in two steps. The constructor fixes the codes, the year and
 * the era from its arguments or from globals(). convert takes its rates from the caller's
 * function, and readRate is one such function reading the "cambios" table.
 */
#include "ExchangeRule.h"

#include "BoundCommand.h"
#include "ProgramGlobals.h"
#include "platform/ado/Recordset.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"

namespace util {

namespace {

QString orDefault(const QString &value, const QString &fallback)
{
    return rt::trim(value).isEmpty() ? fallback : value;
}

// A missing rate stops the conversion with the Null error rather than counting as zero or one.
double rateValue(const std::optional<float> &rate)
{
    if (!rate)
        throw rt::Error(rt::ErrInvalidUseOfNull);
    return double(*rate);
}

// A zero divisor raises rather than giving infinity; a zero rate that multiplies just gives 0.
double divided(double amount, double by)
{
    if (by == 0)
        throw rt::Error(rt::ErrDivisionByZero);
    return amount / by;
}

} // namespace

ExchangeRule::ExchangeRule(const QString &CrossCurrencyCode, const QString &HomeCurrencyCode,
                           const QString &Year, CrossStep step)
    : m_cross(orDefault(CrossCurrencyCode, globals().MoedaSecundaria))
    , m_home(orDefault(HomeCurrencyCode, globals().MoedaPadrao))
    , m_year(orDefault(Year, globals().AnoCambios))
    // Compared as texts: "999" is a later year than "2001", "10000" an earlier one.
    , m_later(m_year > QLatin1String("2001"))
    , m_step(step)
{
}

QString ExchangeRule::rateColumn() const
{
    return m_later ? QStringLiteral("valor1") : QStringLiteral("valor");
}

bool ExchangeRule::isHome(const QString &code) const
{
    return rt::trim(code).toUpper() == rt::trim(m_home).toUpper();
}

std::optional<double> ExchangeRule::convert(double amount, const QString &code,
                                            const QString &operation, const RateOf &rateOf) const
{
    const auto crossed = [this](double first) {
        // Single rounds the first step to a float: 12345678.9 becomes 12345679 before the second
        // rate applies.
        return m_step == CrossStep::Single ? double(float(first)) : first;
    };
    if (operation == QLatin1String("-")) {
        if (code.toUpper() == m_cross.toUpper() || m_later)
            return divided(amount, rateValue(rateOf(code)));
        // The separate locals fix the order of the rateOf calls, cross rate first, which an inline
        // product would leave unspecified. Example: 100 with cross rate 4 and code rate 2 gives
        // 100/4 = 25, then 25*2 = 50.
        const double r2 = rateValue(rateOf(m_cross));
        const double r1 = rateValue(rateOf(code));
        return crossed(divided(amount, r2)) * r1;
    }
    if (operation == QLatin1String("+")) {
        // Unlike "-", the codes are compared exactly here.
        if (m_cross == code || m_later)
            return amount * rateValue(rateOf(code));
        // Here the code's rate divides and the cross rate multiplies: 100 with code rate 2 and
        // cross rate 4 gives 50, then 200.
        const double r2 = rateValue(rateOf(m_cross));
        const double r1 = rateValue(rateOf(code));
        return crossed(divided(amount, r1)) * r2;
    }
    return std::nullopt;
}

std::optional<float> ExchangeRule::readRate(ado::Connection &conn, const QString &code,
                                            const QString &column)
{
    const std::unique_ptr<ado::Recordset> rs =
        BoundCommand::query(conn, QStringLiteral("select * from cambios where codigo=?"), {code});
    std::optional<float> rate = 1.0f; // a currency the table does not hold passes unchanged
    if (!rs->Eof()) {
        const rt::Variant value = rs->Fields(column).Value();
        // A Null field yields nullopt, which convert turns into the Null error.
        rate = value.isNull() ? std::nullopt : std::optional<float>(value.toSingle());
    }
    rs->Close();
    return rate;
}

} // namespace util
