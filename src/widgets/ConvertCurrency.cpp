/*
 * Leaves the defaults, the home-currency test, the choice of rate column and the arithmetic to
 * ExchangeRule. This function supplies only the database connection, the rate lookup it hands to
 * the rule and the handling of failures.
 */
#include "ConvertCurrency.h"

#include "OpenDBConnectionPrompt.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "util/ExchangeRule.h"
#include "util/ProgramGlobals.h"

using namespace util;

namespace widgets {

namespace {

constexpr int kFailureColour = 255;

void logFailure(const QString &why)
{
    rt::notifier().logLine(QStringLiteral("ConvertCurrency: ") + why, kFailureColour);
}

} // namespace

rt::Currency ConvertCurrency(rt::Currency Amount, const QString &CurrencyCode,
                             const QString &Operation, const QString &CrossCurrencyCode,
                             const QString &HomeCurrencyCode, QString &Year)
{
    const ExchangeRule rule(CrossCurrencyCode, HomeCurrencyCode, Year);
    // The year the rule settled on is written back before any return, so the caller gets it even
    // for the home currency.
    Year = rule.year();
    // Tested before the connection is opened, so converting the home currency needs no database.
    if (rule.isHome(CurrencyCode))
        return Amount;

    ProgramGlobals &g = globals();
    ado::Connection conn;
    if (!OpenDBConnectionPrompt(conn, g.UltimoErroNumero, g.UltimoErroTexto)) {
        logFailure(QString::number(g.UltimoErroNumero) + QStringLiteral(" - ") + g.UltimoErroTexto);
        rt::messageBox(QString::number(g.UltimoErroNumero) + QLatin1Char('\r') + g.UltimoErroTexto,
                       rt::mb::Critical);
        return rt::Currency();
    }
    try {
        const QString column = rule.rateColumn();
        const std::optional<double> result =
            rule.convert(Amount.toDouble(), CurrencyCode, Operation, [&](const QString &code) {
                return ExchangeRule::readRate(conn, code, column);
            });
        // The connection is closed before the result is checked, so an unknown operation also
        // closes it.
        conn.Close();
        // convert gives nullopt for an operation it does not recognise.
        if (!result) {
            logFailure(QStringLiteral("operação desconhecida \"") + Operation
                       + QStringLiteral("\""));
            return rt::Currency();
        }
        return rt::Currency::fromDouble(*result);
    } catch (const rt::Error &e) {
        logFailure(QString::number(e.number()) + QStringLiteral(" - ") + e.description());
        return rt::Currency();
    }
}

} // namespace widgets
