#include "ModDiversos.h"

#include "EDiv.h"
#include "ProgramGlobals.h"
#include "RegionalCorrections.h"
#include "RegionalSource.h"

#include "runtime/Regional.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"

namespace util {

namespace {

// Whether the upper-cased format is one of the six orders of DD, MM and the year joined
// by the separator.
bool isKnownOrder(const QString &format, const QString &sep, const QString &year)
{
    const QString dd = QStringLiteral("DD"), mm = QStringLiteral("MM");
    const QString orders[][3] = {{dd, mm, year}, {mm, dd, year}, {year, mm, dd},
                                 {mm, year, dd}, {dd, year, mm}, {year, dd, mm}};
    for (const auto &o : orders) {
        if (format == o[0] + sep + o[1] + sep + o[2])
            return true;
    }
    return false;
}

} // namespace

void CheckRegionalSettings()
{
    EDiv &e = globalEDiv();
    ProgramGlobals &g = globals();
    // Every check starts from the system's own values: a correction kept from an earlier
    // run must not hide a setting the user has put right since. What still needs it is
    // corrected again below.
    RegionalCorrections::forgetChecked();
    g.RegionalSepDecimal = e.Get_locale(LocaleSepDecimal).toString();
    g.RegionalSepMilhares = e.Get_locale(LocaleSepMilhares).toString();
    // A blank thousands separator is one all the same: trimmed to nothing it would read as
    // none, and the formatters would put a separator of their own in its place.
    const rt::Variant system = regionalSource().value(LocaleSepMilhares);
    const QString thousands = system.isNull() ? QString() : system.toString();
    if (g.RegionalSepMilhares.isEmpty() && !thousands.isEmpty() && rt::trim(thousands).isEmpty())
        g.RegionalSepMilhares = QStringLiteral(" ");
    g.RegionalAgrupamento = e.Get_locale(LocaleAgrupamento).toString().left(1);
    g.RegionalFormatoData = e.Get_locale(LocaleFormatoData).toString();
    g.RegionalSepHora = e.Get_locale(LocaleSepHora).toString();
    g.RegionalSepData = e.Get_locale(LocaleSepData).toString();

    const QString upper = g.RegionalFormatoData.toUpper();
    const bool withY = upper.contains(QLatin1Char('Y'));
    const QString year = withY ? QStringLiteral("YYYY") : QStringLiteral("AAAA");
    if (!isKnownOrder(upper, g.RegionalSepData, year)) {
        e.Set_locale(LocaleFormatoData,
                     withY ? QStringLiteral("dd-MM-yyyy") : QStringLiteral("dd-MM-aaaa"));
        g.RegionalFormatoData = e.Get_locale(LocaleFormatoData).toString();
        // The replacement is joined by "-": a different separator would leave the date
        // members unable to read the dates they write, so it follows.
        if (!g.RegionalSepData.isEmpty() && g.RegionalSepData != QLatin1String("-")) {
            g.RegionalSepData = QStringLiteral("-");
            e.Set_locale(LocaleSepData, g.RegionalSepData);
        }
    }
    if (g.RegionalSepDecimal == QLatin1String("-")) {
        e.Set_locale(LocaleSepDecimal, QStringLiteral("."));
        g.RegionalSepDecimal = QStringLiteral(".");
    }
    if (g.RegionalSepMilhares == QLatin1String("-")) {
        e.Set_locale(LocaleSepMilhares, QStringLiteral(","));
        g.RegionalSepMilhares = QStringLiteral(",");
    }
    if (g.RegionalSepMilhares == g.RegionalSepDecimal) {
        e.Set_locale(LocaleSepMilhares, QStringLiteral(","));
        e.Set_locale(LocaleSepDecimal, QStringLiteral("."));
        g.RegionalSepMilhares = QStringLiteral(",");
        g.RegionalSepDecimal = QStringLiteral(".");
    }
    if (rt::isNumeric(g.RegionalSepData)) {
        g.RegionalSepData = QStringLiteral("-");
        e.Set_locale(LocaleSepData, g.RegionalSepData);
    }
    g.RegionalSepDataCopia = g.RegionalSepData;
    if (rt::trim(g.RegionalSepData).isEmpty()) {
        g.RegionalSepData = QStringLiteral("-");
        e.Set_locale(LocaleSepData, g.RegionalSepData);
    }

    rt::Regional r;
    r.decimalSeparator = g.RegionalSepDecimal;
    r.thousandsSeparator = g.RegionalSepMilhares;
    r.dateSeparator = g.RegionalSepData;
    r.shortDateFormat = g.RegionalFormatoData;
    r.timeSeparator = g.RegionalSepHora;
    rt::setRegional(r);
}

rt::Variant FormatLocalTime(const QString &Texto)
{
    try {
        EDiv &e = globalEDiv();
        QList<rt::Variant> parts;
        e.StripString(Texto, QStringLiteral(":"), parts);
        if (parts.size() < 2)
            return rt::Variant();
        const QString fill = QStringLiteral("0");
        return e.Zerar(parts.at(0).toString(), 2, fill) + globals().RegionalSepHora
            + e.Zerar(parts.at(1).toString(), 2, fill);
    } catch (const rt::Error &) {
        return rt::Variant();
    }
}

rt::Currency StringToCurrency(const QString &Texto, const QString &, const QString &)
{
    const ProgramGlobals &g = globals();
    QString joined;
    for (const QChar c : rt::trim(Texto)) {
        const QString ch(c);
        if (rt::trim(ch) == g.RegionalSepMilhares)
            continue;
        joined += ch == g.RegionalSepDecimal ? QStringLiteral(".") : ch;
    }
    return rt::Currency::fromDouble(rt::val(joined));
}

} // namespace util
