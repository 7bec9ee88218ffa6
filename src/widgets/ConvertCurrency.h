#pragma once

#include "runtime/Currency.h"

#include <QString>

namespace widgets {

// Converts Amount from CurrencyCode with the rates of the table "cambios" of the main
// database: Operation "-" divides by the code's rate, "+" multiplies, through the cross
// currency when the years up to 2001 ask for it. Blank codes and year take MoedaSecundaria,
// MoedaPadrao and AnoCambios (the year is written back). The home currency comes back
// unchanged without a lookup. Any failure gives 0 and a log line; a database that does not
// open is also shown.
rt::Currency ConvertCurrency(rt::Currency Amount, const QString &CurrencyCode,
                             const QString &Operation, const QString &CrossCurrencyCode,
                             const QString &HomeCurrencyCode, QString &Year);

} // namespace widgets
