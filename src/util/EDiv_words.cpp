/*
 * Spells a non-negative currency amount in Portuguese words, followed by the names of the unit and
 * its hundredths. The amount is formatted as a 12-character text, right-aligned with spaces: nine
 * whole digits, a point and two decimals. Extenso walks that text by position. Positions 1, 4 and
 * 7 hold hundreds; 2, 5, 8 and 11 hold tens; 3, 6, 9 and 12 hold units; and 10 holds the point.
 * After each digit a scale word or " e " follows unless that digit set skip. Any name left empty
 * is filled from the currency table by fillNames.
 */
#include "EDiv.h"
#include "ProgramGlobals.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"

namespace util {

namespace {

constexpr qsizetype kWidth = 12; // nine whole digits, the point, two hundredths

// Indexed by digit value, so index 0 is empty and adds nothing.
const char *const kUnitsMale[] = {"",      "Um",   "Dois", "Três", "Quatro",
                                  "Cinco", "Seis", "Sete", "Oito", "Nove"};
const char *const kUnitsFemale[] = {"",      "Uma",  "Duas", "Três", "Quatro",
                                    "Cinco", "Seis", "Sete", "Oito", "Nove"};
const char *const kTens[] = {"",          "Dez",      "Vinte",   "Trinta",  "Quarenta",
                             "Cinquenta", "Sessenta", "Setenta", "Oitenta", "Noventa"};
const char *const kHundreds[] = {
    "",           "Cento",      "Duzentos",   "Trezentos",  "Quatrocentos",
    "Quinhentos", "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};
const char *const kTeens[] = {"",       "Onze",      "Doze",      "Treze",   "Catorze",
                              "Quinze", "Dezasseis", "Dezassete", "Dezoito", "Dezanove"};

QString word(const char *const table[], QChar digit)
{
    // digit must be 0 to 9, since its value is the index.
    return QString::fromUtf8(table[digit.digitValue()]);
}

bool isNonZeroDigit(QChar c)
{
    return c >= QLatin1Char('1') && c <= QLatin1Char('9');
}

// Names left empty come from the currency table, under the currency's code.
void fillNames(const QString &code, QString *names[4])
{
    if (names[0]->size() && names[1]->size() && names[2]->size() && names[3]->size())
        return;
    // Only the first entry with the code is used. An unknown code leaves empty names empty.
    for (const MoedaInfo &m : globals().TabelaMoedas) {
        if (m.Codigo != code)
            continue;
        const QString *found[4] = {&m.UnidadeSingular, &m.UnidadePlural, &m.CentesimoSingular,
                                   &m.CentesimoPlural};
        for (int i = 0; i < 4; ++i) {
            if (names[i]->isEmpty())
                *names[i] = *found[i];
        }
        return;
    }
}

} // namespace

QString EDiv::Extenso(const rt::Variant &Var0, const QString &Cambio, const QString &Sexo,
                      const QString &strUnidadeSing, const QString &strUnidadePlur,
                      const QString &strSubMultiploSing, const QString &strSubMultiploPlur) const
{
    QString unitSing = rt::trim(strUnidadeSing), unitPlur = rt::trim(strUnidadePlur);
    QString subSing = rt::trim(strSubMultiploSing), subPlur = rt::trim(strSubMultiploPlur);
    QString *names[4] = {&unitSing, &unitPlur, &subSing, &subPlur};
    fillNames(Cambio.isEmpty() ? globals().MoedaPadrao : Cambio, names);
    // Each name gets a leading space, so an empty name becomes a single space.
    for (QString *n : names)
        n->prepend(QLatin1Char(' '));
    const QString zeroText = QStringLiteral("Zero") + unitPlur;
    // Only exactly "M" picks the male unit words. Any other Sexo, empty included, picks the female
    // ones.
    const char *const *units = Sexo == QLatin1String("M") ? kUnitsMale : kUnitsFemale;

    // The walk reads a fixed width of nine whole digits and no sign: anything else (and
    // an amount that is no number) would come out as wrong words, so it has none.
    rt::Currency amount;
    try {
        amount = Var0.toCurrency();
    } catch (const rt::Error &) {
        return QString();
    }
    if (amount.raw() < 0)
        return QString();
    const QString t = FDNum(amount, 2, 0, 0, QStringLiteral("SSM"), QStringLiteral("."))
                          .rightJustified(kWidth, QLatin1Char(' '));
    if (t.size() != kWidth)
        return QString();

    // 1-based access, as the positions of the fixed-width text are counted.
    auto at = [&t](qsizetype p) {
        return p <= kWidth ? t[p - 1] : QChar();
    };
    auto span = [&t](qsizetype p, qsizetype n) {
        return t.mid(p - 1, n);
    };
    auto blank = [&span](qsizetype p, qsizetype n) {
        return rt::trim(span(p, n)).isEmpty();
    };

    QString w;
    bool skip = false;
    // Example: 1234.56 is "     1234.56". Position 6 gives "Mil ", 7 gives "Duzentos e ", 8 gives
    // "Trinta e " and 9 gives "Quatro". The point adds the plural unit and " e ", 11 gives
    // "Cinquenta e ", and 12 gives "Seis" and the plural hundredth name.
    for (qsizetype p = 1; p <= kWidth; ++p) {
        const QChar c = at(p);
        if (c == QLatin1Char('.')) {
            const double whole = rt::val(span(1, 9));
            if (whole == 1)
                w += unitSing;
            else if (whole > 1)
                w += unitPlur;
            else if (rt::val(t) == 0)
                w += zeroText;
            // Requiring a whole amount of at least 1 makes 0.50 read as its hundredths alone.
            if (span(11, 2) != QLatin1String("00") && rt::val(t) >= 1)
                w += QStringLiteral(" e ");
            continue;
        }
        if (c == QLatin1Char(' '))
            continue;
        switch (p) {
        case 1:
        case 4:
        case 7:
            if (c == QLatin1Char('1') && span(p + 1, 2) == QLatin1String("00")) {
                // For 2100 this gives "e Cem", so the words read "Dois Mil e Cem".
                w += p == 7 && !blank(1, 6) ? QStringLiteral("e Cem") : QStringLiteral("Cem");
                skip = true;
            } else if (c == QLatin1Char('1')) {
                w += QStringLiteral("Cento");
            } else if (isNonZeroDigit(c)) {
                w += word(kHundreds, c);
                skip = span(p + 1, 2) == QLatin1String("00");
            } else if (c == QLatin1Char('0')) {
                skip = true;
            }
            break;
        case 2:
        case 5:
        case 8:
        case 11:
            if (c == QLatin1Char('1')) {
                const QChar next = at(p + 1);
                w += next == QLatin1Char('0') ? QStringLiteral("Dez") : word(kTeens, next);
                // p now points at the units position, so the suffix below still adds that
                // position's scale word, such as " Mil " after fifteen thousand.
                ++p; // the units digit is read with the ten
            } else if (isNonZeroDigit(c)) {
                w += word(kTens, c);
                skip = at(p + 1) == QLatin1Char('0');
            } else if (c == QLatin1Char('0')) {
                skip = true;
            }
            break;
        default:
            if (c == QLatin1Char('1') && p == 3 && blank(1, 2)) {
                w += QStringLiteral("Um Milhão ");
                skip = true;
            } else if (c == QLatin1Char('1') && p == 6
                       && (span(4, 3) == QLatin1String("001") || blank(1, 5))) {
                w += QStringLiteral("Mil ");
                skip = true;
            } else if (isNonZeroDigit(c)) {
                w += word(units, c);
            } else if (c == QLatin1Char('0') && p == 12 && span(11, 2) == QLatin1String("00")) {
                skip = true;
            }
            break;
        }
        if (!skip) {
            switch (p) {
            case 3:
                w += QStringLiteral(" Milhões ");
                break;
            case 6:
                // With positions 4 to 9 all zero, 1000000.00 reads "Um Milhão De" followed by the
                // plural unit name.
                if (span(4, 6) == QLatin1String("000000"))
                    w += QStringLiteral("De");
                else if (span(4, 3) != QLatin1String("000"))
                    w += QStringLiteral(" Mil ");
                break;
            case 9:
                break;
            case 12:
                w += span(11, 2) == QLatin1String("01") ? subSing : subPlur;
                break;
            default:
                w += QStringLiteral(" e ");
                break;
            }
        }
        // skip lasts for one position only.
        skip = false;
    }
    return w;
}

} // namespace util
