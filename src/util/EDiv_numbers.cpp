// Rounding and number formatting. Currency amounts are rounded on their fixed-point
// value, exactly; display texts use the regional fields of globals().
#include "EDiv.h"

#include "ProgramGlobals.h"

#include "runtime/Format.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace util {

using rt::Currency;

namespace {

// Indexed by 4 - d, each entry is one unit of the d-th decimal in raw terms, for the four raw
// decimals roundRaw assumes: d = 2 uses 100, and d = 0 uses 10000.
constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000};
constexpr std::int64_t kScale = Currency::kScale;

enum class Cut { HalfEven, HalfAway, TowardZero };

// The value kept to d decimals (0 to 4).
Currency roundRaw(Currency v, int d, Cut how)
{
    if (d >= 4)
        return v;
    // A negative d is treated as 0. Division truncates toward zero, so q is the kept part and r
    // the dropped remainder with v's sign; a round-up moves q one step away from zero. Example
    // with d = 2 and HalfEven: raw 12250 gives q 122 and r 50; twice equals unit and q is even, so
    // the result is 1.22. Raw 12350 has q 123, which is odd, and gives 1.24.
    const std::int64_t unit = kPow10[4 - qMax(d, 0)];
    std::int64_t q = v.raw() / unit;
    const std::int64_t r = v.raw() % unit;
    const std::int64_t twice = (r < 0 ? -r : r) * 2;
    const bool up = how == Cut::HalfAway ? twice >= unit
        : how == Cut::HalfEven           ? twice > unit || (twice == unit && q % 2 != 0)
                                         : false;
    if (up)
        q += v.raw() < 0 ? -1 : 1;
    std::int64_t raw = 0;
    // Scaling back can exceed int64, which throws ErrOverflow.
    if (__builtin_mul_overflow(q, unit, &raw))
        throw rt::Error(rt::ErrOverflow);
    return Currency::fromRaw(raw);
}

// The digits of the fraction as written, without trailing zeros.
QString fractionOf(Currency v)
{
    return rt::decimalText(v).fraction;
}

Currency raw(std::int64_t r)
{
    return Currency::fromRaw(r);
}

// cut(v, d) plus one unit of the d-th decimal, away from zero, when digits were dropped.
Currency raised(Currency v, int d)
{
    // Example with d = 2: 1.231 becomes 1.23 + 0.01 = 1.24, and -1.231 becomes -1.24, while 1.23
    // stays as it is.
    const Currency cut = roundRaw(v, d, Cut::TowardZero);
    if (cut == v)
        return cut;
    const Currency unit = raw(kPow10[4 - d]);
    return v.raw() < 0 ? cut - unit : cut + unit;
}

// The whole part, truncated toward zero.
std::int64_t wholeOf(Currency v)
{
    return v.raw() / kScale;
}

Currency withSign(std::int64_t magnitude, bool negative)
{
    return Currency::fromInt(negative ? -magnitude : magnitude);
}

// The tie step of the rounding modes: a dropped half of the last kept place goes away
// from zero.
Currency tieAdjusted(Currency v, int d, const QString &fraction)
{
    const bool negative = v.raw() < 0;
    // A fraction whose last written digit is 5 gets one raw unit away from zero, so the half-even
    // step rounds a written half up: 2.125 at d = 2 becomes 2.1251 and rounds to 2.13, not 2.12.
    if (d >= 1 && d < 4 && fraction.endsWith(QLatin1Char('5')))
        return v + raw(negative ? -1 : 1);
    // At d = 0 only a fraction of exactly "5" is pushed, by 0.01, so 2.5 rounds to 3 and -2.5 to
    // -3.
    if (d == 0 && fraction == QLatin1String("5"))
        return v + raw(negative ? -100 : 100);
    return v;
}

// Moves the whole part of v to a multiple of `step`: to the nearest one (halves up), down
// to the one below, or up to the next one strictly above.
enum class Step { Nearest, Down, Up };
Currency toMultiple(Currency v, std::int64_t step, Step how)
{
    // Only the whole part counts, and the fraction is dropped. The magnitude is moved and the sign
    // put back, so negatives mirror positives. Example with step 100: 1234 Nearest gives 1200, and
    // 1250 gives 1300; 1299 Down gives 1200; 1200 Up gives 1300.
    const std::int64_t whole = wholeOf(v);
    const bool negative = whole < 0;
    const std::int64_t mag = negative ? -whole : whole;
    const std::int64_t low = mag % step;
    std::int64_t r = mag - low;
    if (how == Step::Up || (how == Step::Nearest && low * 2 >= step))
        r += step;
    return withSign(r, negative);
}

QString digitsText(std::int64_t v)
{
    return QString::number(v < 0 ? -v : v);
}

// The group size from the regional digit grouping (0: no grouping).
int groupSize()
{
    const QString g = globals().RegionalAgrupamento;
    // Only the first character counts: "3;0" gives 3, and a text not starting with a digit gives
    // 0.
    return !g.isEmpty() && g.at(0) >= QLatin1Char('0') && g.at(0) <= QLatin1Char('9')
        ? g.at(0).unicode() - '0'
        : 0;
}

// Digits laid from the right, the separator after every g-th character.
QString grouped(const QString &digits, int g, const QString &separator)
{
    QString built;
    // Example with g = 3 and ".": "1234567" becomes "1.234.567". When the digit count is a
    // multiple of g, a separator leads, so "123456" gives ".123.456", which the callers strip.
    for (qsizetype i = digits.size() - 1, n = 1; i >= 0; --i, ++n) {
        built.prepend(digits.at(i));
        if (g > 0 && n % g == 0)
            built.prepend(separator);
    }
    return built;
}

// The text with the thousands separator dropped and the decimal separator made ".".
QString plainNumber(const QString &text, const QString &thousands, const QString &decimal)
{
    QString out;
    for (const QChar c : text) {
        const QString ch(c);
        // Each character is compared alone, so a separator longer than one character never
        // matches.
        if (ch == thousands)
            continue;
        out += ch == decimal ? QStringLiteral(".") : ch;
    }
    return out;
}

// After the separators fell back to defaults, one that a fallback chose must not be the
// other one: the decimal point would then read as grouping. The decimal separator keeps its
// place; a thousands separator yields, unless the caller chose it.
void keepApart(QString &mil, bool milFellBack, QString &dec, bool decFellBack)
{
    // Example: if both separators fell back to ",", the thousands separator becomes "."; had the
    // caller passed "," as thousands, the fallback decimal becomes "." instead. When the caller
    // chose both, they stay equal.
    if (mil.isEmpty() || mil != dec)
        return;
    const QString other = mil == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
    if (milFellBack)
        mil = other;
    else if (decFellBack)
        dec = other;
}

// Default separators of the text readers, written back to the caller.
double readNumber(const QString &text, QString &milSep, QString &decSep)
{
    // Empty separators take the regional ones, and the values used are written back through the
    // references.
    const bool milFellBack = milSep.isEmpty(), decFellBack = decSep.isEmpty();
    if (milFellBack)
        milSep = globals().RegionalSepMilhares;
    if (decFellBack)
        decSep = globals().RegionalSepDecimal;
    keepApart(milSep, milFellBack, decSep, decFellBack);
    return rt::val(plainNumber(text, milSep, decSep));
}

} // namespace

Currency EDiv::ArredondaVal(Currency curVal, std::int32_t lngCasasDec, std::int32_t lngTipo) const
{
    // lngTipo 0 returns the value as is; a negative lngTipo acts as 1, and one above 15 acts as 5.
    if (lngTipo == 0)
        return curVal;
    try {
        const QString f = fractionOf(curVal);
        // d is the requested count capped at the fraction digits present, so asking for more
        // decimals than are written changes nothing.
        const int d = int(qMin<qsizetype>(lngCasasDec, f.size()));
        const int mode = lngTipo < 0 ? 1 : (lngTipo > 15 ? 5 : lngTipo);
        if (d < 0)
            return Currency();
        const bool negative = curVal.raw() < 0;
        // Mode 1 rounds a written half up at d decimals. Modes 2 to 4 do that, then take the whole
        // part to the nearest 10, 100 or 1000. Mode 5 cuts at d. Modes 6 to 8 cut the whole part
        // down to a multiple of 10, 100 or 1000. Mode 9 raises at d. Modes 10 to 12 raise, then go
        // to the next multiple strictly above, so 1200 in mode 10 gives 1210. Mode 13 rounds to a
        // whole, and mode 14 truncates to one.
        switch (mode) {
        case 1:
            return roundRaw(tieAdjusted(curVal, d, f), d, Cut::HalfEven);
        case 2:
        case 3:
        case 4: {
            const Currency r = roundRaw(tieAdjusted(curVal, d, f), d, Cut::HalfEven);
            return toMultiple(r, kPow10[mode - 1], Step::Nearest);
        }
        case 5:
            return roundRaw(curVal, d, Cut::TowardZero);
        case 6:
        case 7:
        case 8:
            return toMultiple(curVal, kPow10[mode - 5], Step::Down);
        case 9:
            return raised(curVal, d);
        case 10:
        case 11:
        case 12:
            return toMultiple(raised(curVal, d), kPow10[mode - 9], Step::Up);
        case 13:
            return roundRaw(tieAdjusted(curVal, d, f), 0, Cut::HalfEven);
        case 14:
            return Currency::fromInt(wholeOf(curVal));
        default: // 15
            // Mode 15 adds one to the whole part, away from zero, whenever a fraction is written:
            // 2.3 gives 3, -2.3 gives -3, and 2.0 stays 2.
            return f.isEmpty() ? curVal : withSign(std::abs(wholeOf(curVal)) + 1, negative);
        }
    } catch (const rt::Error &) {
        // Any runtime error, such as an overflow from roundRaw, yields the default Currency.
        return Currency();
    }
}

Currency EDiv::OldArredondaVal(Currency curVal, std::int32_t lngCasasDec,
                               std::int32_t lngTipo) const
{
    if (lngTipo == 0)
        return curVal;
    try {
        const QString f = fractionOf(curVal);
        const int d = int(qMin<qsizetype>(lngCasasDec, f.size()));
        // A value with no more decimals than requested comes back unchanged, including a whole
        // number, whose fraction is empty.
        if (d == f.size())
            return curVal;
        if (d < 0)
            return Currency();
        // When decimals are kept, lngTipo up to 3 (negatives included) rounds half to even without
        // the tie step, so 1.225 at 2 decimals gives 1.22; lngTipo 2 and 3 then move the whole
        // part to the nearest 10 or 100. Values 8 to 12 raise, and anything else cuts.
        if (d >= 1) {
            if (lngTipo <= 3) {
                const Currency r = roundRaw(curVal, d, Cut::HalfEven);
                if (lngTipo == 2 || lngTipo == 3)
                    return toMultiple(r, kPow10[lngTipo - 1], Step::Nearest);
                return r;
            }
            if (lngTipo >= 8 && lngTipo <= 12)
                return raised(curVal, d);
            return roundRaw(curVal, d, Cut::TowardZero);
        }
        // At zero decimals, 1 rounds a written half away from zero, 3 goes one whole up away from
        // zero, and the rest truncate.
        const std::int64_t whole = wholeOf(curVal);
        if (lngTipo == 1)
            return roundRaw(tieAdjusted(curVal, 0, f), 0, Cut::HalfEven);
        if (lngTipo == 3)
            return withSign(std::abs(whole) + 1, curVal.raw() < 0);
        return Currency::fromInt(whole);
    } catch (const rt::Error &) {
        return Currency();
    }
}

rt::Variant EDiv::ArredondaValDecimal(const rt::Variant &varVal, std::int32_t lngCasasDec,
                                      std::int32_t lngTipo) const
{
    if (lngTipo == 4)
        return varVal;
    try {
        using rt::Rounding;
        const bool isCurrency = varVal.type() == rt::Variant::Type::Currency;
        // The value is taken apart as decimal text: a Currency exactly, anything else through its
        // double.
        const rt::DecimalText v =
            isCurrency ? rt::decimalText(varVal.toCurrency()) : rt::decimalText(varVal.toDouble());
        const qsizetype n = v.fraction.size();
        const int d = int(qMin<qsizetype>(lngCasasDec, n));
        if (d == n)
            return varVal;
        if (d < 0)
            return rt::Variant(0.0);
        // Only the first six fraction digits take part.
        rt::DecimalText six = v;
        six.fraction = v.fraction.left(6);
        // Every result but those of lngTipo 1 comes back as a Double, whatever the input type.
        auto asDouble = [](const rt::DecimalText &t) {
            return rt::Variant(rt::plainText(t).toDouble());
        };
        // Rounded half to even, in the variant's own numeric type.
        auto keepType = [&](int decimals) {
            // A Currency is rounded on its raw value, a Single stays a Single, and every other
            // type becomes a Double.
            if (isCurrency)
                return rt::Variant(roundRaw(varVal.toCurrency(), decimals, Cut::HalfEven));
            const double r =
                rt::plainText(rt::roundDecimal(v, decimals, Rounding::HalfEven)).toDouble();
            return varVal.type() == rt::Variant::Type::Single ? rt::Variant::fromSingle(float(r))
                                                              : rt::Variant(r);
        };
        // When decimals are kept, lngTipo 1 rounds half to even on the whole fraction. lngTipo 3
        // goes away from zero, and other values cut; both work on the first six digits only.
        if (d >= 1) {
            if (lngTipo == 1)
                return keepType(d);
            if (lngTipo == 3)
                return asDouble(rt::roundDecimal(six, d, Rounding::AwayFromZero));
            return asDouble(rt::roundDecimal(six, d, Rounding::TowardZero));
        }
        // At zero decimals, a fraction of exactly "5" is pushed 0.01 away from zero first, so 2.5
        // gives 3 rather than the half-even 2; other fractions round half to even in the variant's
        // own type.
        if (lngTipo == 1) {
            if (v.fraction != QLatin1String("5"))
                return keepType(0);
            const double bumped = varVal.toDouble() + (v.negative ? -0.01 : 0.01);
            return rt::Variant(rt::roundHalfEven(bumped));
        }
        const rt::DecimalText whole = rt::roundDecimal(six, 0, Rounding::TowardZero);
        // Only the first six digits count, so 2.0000001 with lngTipo 3 has no nonzero digit among
        // them and is truncated to 2.
        const bool anyDigit = std::any_of(six.fraction.begin(), six.fraction.end(),
                                          [](QChar c) { return c != QLatin1Char('0'); });
        if (lngTipo == 3 && anyDigit)
            return asDouble(rt::roundDecimal(six, 0, Rounding::AwayFromZero));
        return asDouble(whole);
    } catch (const rt::Error &) {
        return rt::Variant(0.0);
    }
}

Currency EDiv::Arredonda(Currency Num, std::int16_t NumCasas, std::int16_t &Comp) const
{
    // A Comp of 0 is written back as 12; Comp plays no other part.
    if (Comp == 0)
        Comp = 12;
    if (NumCasas < 0 || NumCasas > 4) {
        rt::messageBox(QStringLiteral("O Número de casas Decimais tem que ser  entre (0 e 4)"));
        return Currency();
    }
    // Rounds half away from zero: 2.345 gives 2.35, and -2.345 gives -2.35.
    return roundRaw(Num, NumCasas, Cut::HalfAway);
}

Currency EDiv::Arredonda(Currency Num, std::int16_t NumCasas) const
{
    std::int16_t comp = 0;
    return Arredonda(Num, NumCasas, comp);
}

rt::Variant EDiv::ArredondaDez(Currency Numero, std::int16_t UpDown) const
{
    const Currency w = Arredonda(Numero, 0);
    // The value is rounded to a whole first. UpDown below 1 then moves it down to a multiple of
    // 10; any other value moves it to the next multiple strictly above. So 123.6 becomes 124, then
    // 130 up or 120 down, and 120 up becomes 130.
    return rt::Variant(toMultiple(w, 10, UpDown < 1 ? Step::Down : Step::Up));
}

QString EDiv::FDNum(Currency Numero, std::int16_t NumDec, std::int16_t, std::int16_t, QString &SMil,
                    QString &SDec) const
{
    const ProgramGlobals &g = globals();
    QString result;
    try {
        // The sign is taken off before rounding and put back at the end, so halves round alike on
        // both sides of zero.
        const bool negative = Numero.raw() < 0;
        if (negative)
            Numero = -Numero;
        NumDec = std::int16_t(qBound(0, int(NumDec), 4));
        // The fallbacks come in order: the caller's separators, then the regional ones, then "."
        // for decimals and "," for thousands. The values used are written back through SMil and
        // SDec.
        const bool milFellBack = SMil.isEmpty(), decFellBack = SDec.isEmpty();
        if (SDec.isEmpty())
            SDec = g.RegionalSepDecimal;
        if (SMil.isEmpty())
            SMil = g.RegionalSepMilhares;
        if (SDec.isEmpty())
            SDec = QStringLiteral(".");
        if (SMil.isEmpty())
            SMil = QStringLiteral(",");
        keepApart(SMil, milFellBack, SDec, decFellBack);
        // "SSM" as the thousands separator means no grouping mark; the cleared value is also
        // written back.
        if (SMil == QLatin1String("SSM"))
            SMil.clear();

        Currency rounded = Numero;
        QString fraction;
        // Only a value with a fractional part is rounded, by ArredondaVal mode 1. A fraction
        // rounded away to nothing becomes NumDec zeros, so 0.004 at 2 decimals prints as "0.00"
        // with the default separators.
        if (Numero.raw() % kScale != 0) {
            rounded = ArredondaVal(Numero, NumDec, 1);
            fraction = fractionOf(rounded);
            if (fraction.isEmpty())
                fraction = QString(NumDec, QLatin1Char('0'));
        }
        fraction = fraction.leftJustified(NumDec, QLatin1Char('0'));
        if (!fraction.isEmpty())
            fraction.prepend(SDec);
        // Zero keeps an empty fraction up to here, then gets NumDec zeros, so it prints as "0.00"
        // at two decimals.
        if (Numero.raw() == 0)
            return QStringLiteral("0") + fraction;

        // Example with grouping 3, "," and ".": 1234567.891 at 2 decimals gives "1,234,567.89".
        QString built = grouped(digitsText(wholeOf(rounded)), groupSize(), SMil);
        // Drops the leading mark that grouped leaves when the digit count is a multiple of the
        // group size.
        if (built.left(1) == SMil)
            built.remove(0, 1);
        result = (negative ? QStringLiteral("-") : QString()) + built + fraction;
    } catch (const rt::Error &) {
    }
    return result;
}

QString EDiv::FDNum(Currency Numero, std::int16_t NumDec, std::int16_t Align, std::int16_t MCompRet,
                    const QString &SMil, const QString &SDec) const
{
    // The caller's separator texts stay untouched; the copies take the fallbacks.
    QString mil = SMil, dec = SDec;
    return FDNum(Numero, NumDec, Align, MCompRet, mil, dec);
}

QString EDiv::OldFDNum(const rt::Variant &Numero, std::int16_t NumDec, std::int16_t Align,
                       std::int16_t, QString &SMil, QString &SDec) const
{
    const ProgramGlobals &g = globals();
    QString result;
    try {
        NumDec = std::int16_t(qMax(0, int(NumDec)));
        // The caller's separators are ignored and overwritten with the regional ones; "EMPTY" as
        // the regional thousands separator means no grouping mark.
        SMil = g.RegionalSepMilhares;
        SDec = g.RegionalSepDecimal;
        const QString mil = SMil == QLatin1String("EMPTY") ? QString() : SMil;
        if (SDec.isEmpty())
            SDec = QStringLiteral(".");

        const QString mask = QStringLiteral("#,###,###,##0.") + QString(NumDec, QLatin1Char('0'));
        const QString text = Numero.type() == rt::Variant::Type::Currency
            ? rt::formatNumber(Numero.toCurrency(), mask)
            : rt::formatNumber(Numero.toDouble(), mask);
        const qsizetype point =
            g.RegionalSepDecimal.isEmpty() ? -1 : text.indexOf(g.RegionalSepDecimal);
        QString whole = point < 0 ? text : text.left(point);
        const QString decimals =
            point < 0 ? QString() : text.mid(point + g.RegionalSepDecimal.size());
        // The commas the mask placed are replaced and then removed, so the whole part is regrouped
        // below by the regional group size alone.
        whole.replace(QLatin1Char(','), mil);
        if (!mil.isEmpty())
            whole.remove(mil);

        const int group = groupSize();
        if (group >= 1) {
            whole = grouped(whole, group, mil);
            if (!mil.isEmpty()) {
                // grouped treats a leading "-" as a digit, so a zero or negative value can come
                // out as "-.123.456". The mark after the sign is removed then; for a positive
                // value, a leading mark is removed.
                if (Numero.toDouble() > 0) {
                    if (whole.startsWith(mil))
                        whole.remove(0, mil.size());
                } else if (whole.mid(1, mil.size()) == mil) {
                    whole.remove(1, mil.size());
                } else if (whole.startsWith(mil)) {
                    whole.remove(0, mil.size());
                }
            }
        }
        result = NumDec > 0 ? whole + SDec + decimals : whole;
    } catch (const rt::Error &) {
    }
    // Align 1 and 2 place the text in a field of 18 characters, trimmed afterwards; no
    // caller passes another value, which gets the same.
    Q_UNUSED(Align);
    // Texts longer than 18 characters are cut at 18 before trimming.
    return rt::trim(result.left(18));
}

QString EDiv::OldFDNum(const rt::Variant &Numero, std::int16_t NumDec, std::int16_t Align,
                       std::int16_t MCompRet) const
{
    QString mil, dec;
    return OldFDNum(Numero, NumDec, Align, MCompRet, mil, dec);
}

QString EDiv::NumToVBNum(const QString &strText, std::int16_t NumCasasDec) const
{
    const ProgramGlobals &g = globals();
    const qsizetype point =
        g.RegionalSepDecimal.isEmpty() ? -1 : strText.indexOf(g.RegionalSepDecimal);
    // The decimals are copied as written after the regional decimal separator, whatever
    // NumCasasDec says. Without a separator they are NumCasasDec zeros, so "1500" with 2 gives
    // "1500.00".
    const QString decimals = point >= 0 ? strText.mid(point + g.RegionalSepDecimal.size())
                                        : QString(qMax<int>(0, NumCasasDec), QLatin1Char('0'));
    QString wholeText = strText;
    if (!g.RegionalSepMilhares.isEmpty())
        wholeText.remove(g.RegionalSepMilhares);
    const double whole = std::trunc(rt::val(wholeText));
    // The sign stays also for values between -1 and 0, whose whole part is -0.
    const QString digits = QString::number(std::fabs(whole), 'f', 0);
    // The result always uses "." as the decimal point, even when no decimals follow.
    return (std::signbit(whole) ? QStringLiteral("-") : QString()) + digits + QLatin1Char('.')
        + decimals;
}

Currency EDiv::StrToCurr(const QString &strValue, QString &MilSep, QString &DecSep) const
{
    // The text is read as a double by readNumber, then converted to Currency.
    return Currency::fromDouble(readNumber(strValue, MilSep, DecSep));
}

Currency EDiv::StrToCurr(const QString &strValue, const QString &MilSep,
                         const QString &DecSep) const
{
    QString mil = MilSep, dec = DecSep;
    return StrToCurr(strValue, mil, dec);
}

float EDiv::StrToSng(const QString &strValue, QString &MilSep, QString &DecSep) const
{
    const double v = readNumber(strValue, MilSep, DecSep);
    // A value beyond float's range throws ErrOverflow instead of turning into infinity.
    if (std::fabs(v) > double(std::numeric_limits<float>::max()))
        throw rt::Error(rt::ErrOverflow);
    return float(v);
}

float EDiv::StrToSng(const QString &strValue, const QString &MilSep, const QString &DecSep) const
{
    // Copies keep the caller's separators untouched while the fallbacks fill the copies.
    QString mil = MilSep, dec = DecSep;
    return StrToSng(strValue, mil, dec);
}

double EDiv::StrToDbl(const QString &strValue, QString &MilSep, QString &DecSep) const
{
    return readNumber(strValue, MilSep, DecSep);
}

double EDiv::StrToDbl(const QString &strValue, const QString &MilSep, const QString &DecSep) const
{
    QString mil = MilSep, dec = DecSep;
    return StrToDbl(strValue, mil, dec);
}

std::int16_t EDiv::BoolToInt(bool MValor) const
{
    return MValor ? 1 : 0;
}

bool EDiv::IntToBool(std::int16_t MValor) const
{
    // Only 1 is true. Any other value is false, and one other than 0 also shows a message.
    if (MValor == 1)
        return true;
    if (MValor != 0)
        rt::messageBox(QStringLiteral("Esta Função só deve ser utilizada com valores de 1 e 0"));
    return false;
}

} // namespace util
