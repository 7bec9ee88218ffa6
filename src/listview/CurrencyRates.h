#pragma once

#include "runtime/Currency.h"

#include <QHash>
#include <QString>
#include <optional>

namespace ado {
class Connection;
}

// Converts the amounts of a number column whose value list names a currency, with the
// exchange rates of the table "cambios" (column "valor"), on the connection the rows come
// from. Each currency's rate is read once, on first use, for the life of the object: one
// load. A rate that cannot be read, or a zero or Null rate where it divides, gives 0; the
// first failed read is logged.
class CurrencyRates
{
public:
    explicit CurrencyRates(ado::Connection &connection);

    // The amount in the home currency (MoedaPadrao), as the list shows it.
    rt::Currency convert(rt::Currency amount, const QString &currencyCode);

private:
    std::optional<double> rate(const QString &code);
    std::optional<double> readRate(const QString &code);

    ado::Connection &m_connection;
    QHash<QString, std::optional<double>> m_rates;
    bool m_failureLogged = false;
};
