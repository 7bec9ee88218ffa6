#include "CurrencyRates.h"

#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/ProgramGlobals.h"

#include <cmath>

CurrencyRates::CurrencyRates(ado::Connection &connection)
    : m_connection(connection)
{
}

std::optional<double> CurrencyRates::readRate(const QString &code)
{
    try {
        ado::Command command;
        command.setActiveConnection(&m_connection);
        command.setCommandType(ado::adCmdText);
        command.setCommandText(QStringLiteral("select * from cambios where codigo = ?"));
        command.Parameters().append(ado::Command::CreateParameter(
            QString(), ado::adVarChar, ado::adParamInput, code.size(), rt::Variant(code)));
        const std::unique_ptr<ado::Recordset> rs = command.Execute();
        if (rs->Eof())
            return 1.0; // a currency without a rate passes unchanged
        const rt::Variant value = rs->Fields(QStringLiteral("valor")).Value();
        if (value.isNull())
            return std::nullopt;
        return double(value.toSingle()); // rates are kept as single precision
    } catch (const rt::Error &e) {
        if (!m_failureLogged) {
            m_failureLogged = true;
            rt::notifier().logLine(
                QString::number(e.number()) + QStringLiteral(" - ") + e.description(), 255);
        }
        return 0.0;
    }
}

std::optional<double> CurrencyRates::rate(const QString &code)
{
    const auto known = m_rates.constFind(code);
    if (known != m_rates.constEnd())
        return *known;
    const std::optional<double> r = readRate(code);
    m_rates.insert(code, r);
    return r;
}

rt::Currency CurrencyRates::convert(rt::Currency amount, const QString &currencyCode)
{
    // The list converts into the home currency through the cross currency; nothing in the
    // program assigns a cross currency, so its rate is that of the empty code.
    const QString home = globals().MoedaPadrao;
    const QString cross;
    if (rt::trim(currencyCode).toUpper() == rt::trim(home).toUpper())
        return amount;
    double result = 0;
    if (currencyCode.toUpper() == cross.toUpper()) {
        const std::optional<double> r = rate(currencyCode);
        if (r && *r != 0)
            result = amount.toDouble() / *r;
    } else {
        const std::optional<double> r2 = rate(cross);
        const std::optional<double> r1 = rate(currencyCode);
        // Worked in double precision: a single-precision step would lose the cents of
        // amounts above about a hundred thousand.
        if (r2 && *r2 != 0 && r1)
            result = amount.toDouble() / *r2 * *r1;
    }
    try {
        return rt::Currency::fromDouble(result);
    } catch (const rt::Error &) {
        return {};
    }
}
