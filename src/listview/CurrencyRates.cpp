/*
 * Caches per-currency exchange rates and converts amounts into the home currency. convert lends
 * rate to the ExchangeRule as its lookup, and rate answers from m_rates or reads the rate once and
 * stores it, so each code is read at most once per object.
 */
#include "CurrencyRates.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"

using namespace util;

namespace listview {

CurrencyRates::CurrencyRates(ado::Connection &connection)
    : m_connection(connection)
{
}

std::optional<float> CurrencyRates::rate(const QString &code)
{
    const auto known = m_rates.constFind(code);
    if (known != m_rates.constEnd())
        return *known;
    std::optional<float> r;
    try {
        r = ExchangeRule::readRate(m_connection, code, m_rule.rateColumn());
    } catch (const rt::Error &e) {
        // Only the first failed read is logged; later failures stay silent.
        if (!m_failureLogged) {
            m_failureLogged = true;
            rt::notifier().logLine(
                QString::number(e.number()) + QStringLiteral(" - ") + e.description(), 255);
        }
        // A failed read is cached as 0 like any other result, so it is not retried.
        r = 0.0f;
    }
    m_rates.insert(code, r);
    return r;
}

rt::Currency CurrencyRates::convert(rt::Currency amount, const QString &currencyCode)
{
    if (m_rule.isHome(currencyCode))
        return amount;
    try {
        const std::optional<double> result =
            m_rule.convert(amount.toDouble(), currencyCode, QStringLiteral("-"),
                           [this](const QString &code) { return rate(code); });
        return rt::Currency::fromDouble(result.value_or(0));
    } catch (const rt::Error &) {
        // Any rule error gives an empty Currency instead of propagating.
        return {}; // a Null or zero rate, or an amount out of range
    }
}

} // namespace listview
