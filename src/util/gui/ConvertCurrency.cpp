/*
 * Converts an amount between currencies with rates read from the table "cambios". Blank codes and
 * year are filled from the program globals, and the home currency returns at once without opening
 * the database. Otherwise one or two rates are read and "-" divides by the currency's rate while
 * "+" multiplies by it. For years not above "2001" as text, a currency other than the cross
 * currency goes through the cross currency's rate as well. Failures are logged in colour 255 and
 * give a zero amount.
 */
#include "ConvertCurrency.h"

#include "OpenDBConnectionPrompt.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/BoundCommand.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

namespace {

constexpr int kFailureColour = 255;

void logFailure(const QString &why)
{
    rt::notifier().logLine(QStringLiteral("ConvertCurrency: ") + why, kFailureColour);
}

// The rate of one currency; 1 when the table has no row for it. A rate that cannot be
// read raises.
float rate(ado::Connection &conn, const QString &code, const QString &column)
{
    // The code is bound as a parameter, and the column is read from the row the recordset is on.
    std::unique_ptr<ado::Recordset> rs =
        BoundCommand::query(conn, QStringLiteral("select * from cambios where codigo=?"), {code});
    float r = 1.0f;
    if (!globalEDiv().IsVazio(rs.get()))
        r = rs->Fields(column).Value().toSingle();
    rs->Close();
    return r;
}

double divided(double amount, double by)
{
    // A zero rate raises division by zero, so the caller's catch logs it and returns 0 rather than
    // an infinite amount.
    if (by == 0)
        throw rt::Error(rt::ErrDivisionByZero);
    return amount / by;
}

} // namespace

rt::Currency ConvertCurrency(rt::Currency Amount, const QString &CurrencyCode,
                             const QString &Operation, const QString &CrossCurrencyCode,
                             const QString &HomeCurrencyCode, QString &Year)
{
    ProgramGlobals &g = globals();
    // Year is a reference, so the default written here is what the caller sees afterwards.
    if (rt::trim(Year).isEmpty())
        Year = g.AnoCambios;
    const QString cross =
        rt::trim(CrossCurrencyCode).isEmpty() ? g.MoedaSecundaria : CrossCurrencyCode;
    const QString home = rt::trim(HomeCurrencyCode).isEmpty() ? g.MoedaPadrao : HomeCurrencyCode;
    // The year is compared as text: rates after 2001 are kept against the home currency.
    const bool later = Year > QLatin1String("2001");
    const QString column = later ? QStringLiteral("valor1") : QStringLiteral("valor");

    // Both codes are trimmed and upper-cased, so " usd" matches "USD".
    if (rt::trim(CurrencyCode).toUpper() == rt::trim(home).toUpper())
        return Amount;

    ado::Connection conn;
    if (!OpenDBConnectionPrompt(conn, g.UltimoErroNumero, g.UltimoErroTexto)) {
        logFailure(QString::number(g.UltimoErroNumero) + QStringLiteral(" - ") + g.UltimoErroTexto);
        rt::messageBox(QString::number(g.UltimoErroNumero) + QLatin1Char('\r') + g.UltimoErroTexto,
                       rt::mb::Critical);
        return rt::Currency();
    }
    const double amount = Amount.toDouble();
    try {
        double result = 0;
        if (Operation == QLatin1String("-")) {
            // Here the cross currency is compared without case, while the "+" branch below
            // compares exactly.
            if (CurrencyCode.toUpper() == cross.toUpper() || later) {
                // One rate suffices: for later years, and for the cross currency itself, the rate
                // is already against the home currency.
                result = divided(amount, rate(conn, CurrencyCode, column));
            } else {
                const float r2 = rate(conn, cross, column);
                const float r1 = rate(conn, CurrencyCode, column);
                // Through the cross currency: with amount 100, cross rate 2 and currency rate 4,
                // 100 / 2 = 50, then 50 × 4 = 200. The quotient is rounded to float first, which
                // can change the last digits.
                const float t = float(divided(amount, r2));
                result = double(t) * r1;
            }
        } else if (Operation == QLatin1String("+")) {
            if (cross == CurrencyCode || later) {
                result = amount * rate(conn, CurrencyCode, column);
            } else {
                const float r2 = rate(conn, cross, column);
                const float r1 = rate(conn, CurrencyCode, column);
                // The reverse of "-": with amount 100, currency rate 4 and cross rate 2, 100 / 4 =
                // 25, then 25 × 2 = 50.
                const float t = float(divided(amount, r1));
                result = double(t) * r2;
            }
        } else {
            // An unknown operation leaves result at 0, so after this log line the function returns
            // a zero amount.
            logFailure(QStringLiteral("operação desconhecida \"") + Operation
                       + QStringLiteral("\""));
        }
        conn.Close();
        return rt::Currency::fromDouble(result);
    } catch (const rt::Error &e) {
        logFailure(QString::number(e.number()) + QStringLiteral(" - ") + e.description());
        return rt::Currency();
    }
}
