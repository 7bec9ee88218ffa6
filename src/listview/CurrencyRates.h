#pragma once

#include "runtime/Currency.h"
#include "util/ExchangeRule.h"

#include <QHash>
#include <QString>
#include <optional>

namespace ado {
class Connection;
}

namespace listview {

// Converts the amounts of a number column whose value list names a currency, by the rule of
// the exchange rates (ExchangeRule, "-" with blank cross code, home code and year, so the
// program's defaults), on the connection the rows come from. Each currency's rate is read
// once, on first use, for the life of the object: one load. A rate that cannot be read, or a
// zero or Null rate where it divides, gives 0; the first failed read is logged.
class CurrencyRates
{
public:
    explicit CurrencyRates(ado::Connection &connection);

    // The amount in the home currency, as the list shows it.
    rt::Currency convert(rt::Currency amount, const QString &currencyCode);

private:
    std::optional<float> rate(const QString &code);

    ado::Connection &m_connection;
    // Worked in double precision: a single-precision cross step would lose the cents of the
    // amounts a list shows above about a hundred thousand.
    const util::ExchangeRule m_rule {QString(), QString(), QString(),
                                     util::ExchangeRule::CrossStep::Double};
    QHash<QString, std::optional<float>> m_rates;
    bool m_failureLogged = false;
};

} // namespace listview
