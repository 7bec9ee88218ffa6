/*
 * Turns numbers and dates into text and reads dates back, using the values regional() holds.
 * Numbers first become DecimalText digit strings: exact for Currency, and 15 significant digits
 * for double. roundDecimal then rounds on the digits themselves, so no binary rounding enters, and
 * formatNumber lays the result into a tokenized mask. formatDateTime walks a tokenized date mask.
 * parseDateTime strips a trailing time and splits the rest into numbers; readDate then picks day,
 * month and year by the regional order, retrying with day and month swapped when the first reading
 * is no valid date.
 */
#include "Format.h"

#include "Regional.h"
#include "RtError.h"
#include "Services.h"
#include "Strings.h"

#include <QList>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <optional>

namespace rt {

namespace {

// Keeps at least one digit, so "000" becomes "0", while an empty string stays empty.
QString stripLeadingZeros(QString digits)
{
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits.at(i) == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}

QString stripTrailingZeros(QString digits)
{
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits;
}

// Adds one unit at the last digit of a digit string; returns the carry out.
bool incrementDigits(QString &digits)
{
    // Example: "199" becomes "200" and returns false; "99" becomes "00" and returns true, so the
    // caller prepends "1".
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits.at(i) == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return false;
        }
    }
    return true;
}

} // namespace

DecimalText decimalText(Currency value)
{
    const bool negative = value.raw() < 0;
    // The magnitude is taken unsigned so the most negative raw value still has one; a zero never
    // keeps the minus sign.
    const std::uint64_t mag =
        negative ? std::uint64_t(0) - std::uint64_t(value.raw()) : std::uint64_t(value.raw());
    DecimalText t;
    t.negative = negative && mag != 0;
    t.whole = QString::number(mag / std::uint64_t(Currency::kScale));
    t.fraction = stripTrailingZeros(
        QString::number(mag % std::uint64_t(Currency::kScale)).rightJustified(4, QLatin1Char('0')));
    return t;
}

DecimalText decimalText(double value, int significantDigits)
{
    DecimalText t;
    if (!std::isfinite(value))
        throw Error(ErrOverflow);
    if (value == 0.0)
        return t;
    char buf[64];
    // The precision argument is significant digits minus one, clamped so that 1 to 17 digits are
    // written; 1234.5 at 15 gives "1.23450000000000e+03".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                                   qBound(1, significantDigits, 17) - 1);
    const QString text = QString::fromLatin1(buf, res.ptr - buf);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    t.negative = text.startsWith(QLatin1Char('-'));
    QString digits = text.left(e).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    const int exp10 = text.mid(e + 1).toInt();
    // value = d.ddd * 10^exp10: the first exp10 + 1 digits are the whole part.
    const int wholeCount = exp10 + 1;
    // Example: 0.00125 writes exponent -3, so wholeCount is -2 and the fraction is "00" plus the
    // digits, trimmed to "00125", with whole left at "0".
    if (wholeCount <= 0) {
        t.fraction = QString(-wholeCount, QLatin1Char('0')) + digits;
    } else {
        // With fewer digits than whole places, as for 1e20 at 15 digits, zeros fill the rest of
        // the whole part.
        if (digits.size() < wholeCount)
            digits += QString(wholeCount - digits.size(), QLatin1Char('0'));
        t.whole = digits.left(wholeCount);
        t.fraction = digits.mid(wholeCount);
    }
    t.whole = stripLeadingZeros(t.whole);
    t.fraction = stripTrailingZeros(t.fraction);
    return t;
}

DecimalText roundDecimal(const DecimalText &value, int decimals, Rounding mode)
{
    decimals = qMax(0, decimals);
    if (value.fraction.size() <= decimals)
        return value;
    const QChar first = value.fraction.at(decimals);
    const QString rest = value.fraction.mid(decimals + 1);
    // Whole and kept fraction digits form one string, so a carry can run from the fraction into
    // the whole part.
    QString kept = value.whole + value.fraction.left(decimals);
    const bool lastOdd = (kept.back().unicode() - '0') % 2 != 0;
    bool up = false;
    switch (mode) {
    case Rounding::HalfAwayFromZero:
        up = first >= QLatin1Char('5');
        break;
    // Example at one decimal: 2.45 keeps "24" and drops a lone "5"; 4 is even, so HalfEven stays
    // at 2.4, while HalfAwayFromZero gives 2.5.
    case Rounding::HalfEven:
        up =
            first > QLatin1Char('5') || (first == QLatin1Char('5') && (!rest.isEmpty() || lastOdd));
        break;
    case Rounding::TowardZero:
        break;
    case Rounding::AwayFromZero:
        up = true; // the fraction holds no trailing zeros, so something is dropped
        break;
    }
    // A carry out of every digit adds a leading 1: 9.96 at one decimal keeps "99", which becomes
    // "00" and then "100", read back as whole "10" with an empty fraction.
    if (up && incrementDigits(kept))
        kept.prepend(QLatin1Char('1'));
    DecimalText r = value;
    r.whole = stripLeadingZeros(kept.left(kept.size() - decimals));
    r.fraction = stripTrailingZeros(kept.right(decimals));
    // A negative value that rounds to zero loses its sign, so -0.004 at two decimals gives "0",
    // not "-0".
    if (r.isZero())
        r.negative = false;
    return r;
}

QString plainText(const DecimalText &value)
{
    QString text = value.whole;
    if (!value.fraction.isEmpty())
        text += QLatin1Char('.') + value.fraction;
    return value.negative ? QLatin1Char('-') + text : text;
}

namespace {

// One item of a mask: a placeholder or format letter run, or literal text.
struct MaskItem
{
    // A null QChar marks a literal item; for a code item, count holds how many times the letter
    // repeats in the run.
    QChar code; // 0 for literal text
    int count = 0;
    QString literal;
};

// Splits a mask into runs of the given code letters and literal text; quotes and
// backslashes make literals. Letters compare without regard to case when asked.
QList<MaskItem> tokenize(const QString &mask, const QString &codes, bool foldCase)
{
    QList<MaskItem> items;
    auto addLiteral = [&items](const QString &text) {
        // Adjacent literal pieces join into one item, so quoted text, escapes and plain characters
        // in a row form a single literal.
        if (!items.isEmpty() && items.last().code.isNull())
            items.last().literal += text;
        else
            items.append({QChar(), 0, text});
    };
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype end = mask.indexOf(QLatin1Char('"'), i + 1);
            // A quote with no closing quote makes the rest of the mask literal.
            const qsizetype stop = end < 0 ? mask.size() : end;
            addLiteral(mask.mid(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < mask.size())
                addLiteral(QString(mask.at(i + 1)));
            // A backslash at the very end adds nothing and ends the loop.
            i += 2;
        } else {
            const QChar key = foldCase ? c.toLower() : c;
            if (codes.contains(key)) {
                qsizetype n = 1;
                // Repeated letters merge into one item: "##0" gives '#' with count 2, then '0'
                // with count 1. With foldCase, "Dd" also merges.
                while (i + n < mask.size()
                       && (foldCase ? mask.at(i + n).toLower() : mask.at(i + n)) == key)
                    ++n;
                items.append({key, int(n), QString()});
                i += n;
            } else {
                addLiteral(QString(c));
                ++i;
            }
        }
    }
    return items;
}

QString groupDigits(const QString &digits, const QString &separator)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Example: "1234567" gets a separator before positions 1 and 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString formatNumber(const DecimalText &value, const QString &mask)
{
    if (mask.isEmpty())
        return numberToText(plainText(value).toDouble());
    // Only the first section of a mask with sections is used.
    const QList<MaskItem> items =
        tokenize(mask.section(QLatin1Char(';'), 0, 0), QStringLiteral("0#.,"), false);
    // The first pass counts the placeholders. For "#,##0.00" the comma follows a digit placeholder
    // before the point, so grouping is on; intZeros is 1, and fracAll and fracZeros are both 2.
    int intZeros = 0, fracZeros = 0, fracAll = 0;
    bool seenPoint = false, grouping = false, seenDigit = false;
    for (const MaskItem &it : items) {
        if (it.code == QLatin1Char('.')) {
            seenPoint = true;
        } else if (it.code == QLatin1Char(',')) {
            // A comma before any digit placeholder, or one after the point, does not turn grouping
            // on.
            if (!seenPoint && seenDigit)
                grouping = true;
        } else if (!it.code.isNull()) {
            seenDigit = true;
            if (seenPoint) {
                // Zeros count only up to the last "0" of the fraction run.
                fracAll += it.count;
                // In "0.0#", fracAll ends at 2 but fracZeros at 1, so 1.5 shows "1.5", 1 shows
                // "1.0" and 1.25 shows "1.25".
                if (it.code == QLatin1Char('0'))
                    fracZeros = fracAll;
            } else if (it.code == QLatin1Char('0')) {
                intZeros += it.count;
            }
        }
    }
    // The value is rounded to as many decimals as the fraction has placeholders.
    const DecimalText r = roundDecimal(value, fracAll, Rounding::HalfAwayFromZero);
    const Regional &reg = regional();
    // A zero whole part disappears when the mask has no integer "0": 0.5 under "#.00" gives ".50".
    QString whole = r.whole == QLatin1String("0") && intZeros == 0 ? QString() : r.whole;
    if (whole.size() < intZeros)
        whole = QString(intZeros - whole.size(), QLatin1Char('0')) + whole;
    if (grouping)
        whole = groupDigits(whole, reg.thousandsSeparator);
    // Zeros pad the fraction only up to fracZeros; the rounded fraction is never cut here.
    QString fraction = r.fraction.leftJustified(fracZeros, QLatin1Char('0'));

    QString out;
    bool wroteWhole = false, afterPoint = false;
    // The second pass writes the grouped whole part once, at the first integer placeholder or
    // point. Each fraction run takes its next digits in turn, and literals stay in place. With the
    // default separators, "#,##0.00" and 1234.5 give "1,234.50".
    for (const MaskItem &it : items) {
        if (it.code.isNull()) {
            out += it.literal;
        } else if (it.code == QLatin1Char('.')) {
            if (!afterPoint) {
                if (!wroteWhole)
                    out += whole;
                wroteWhole = true;
                out += reg.decimalSeparator;
            }
            afterPoint = true;
        } else if (it.code == QLatin1Char(',')) {
            // A comma after the point writes the separator itself; before the point, commas only
            // switch grouping on.
            if (afterPoint)
                out += reg.thousandsSeparator;
        } else if (!afterPoint) {
            if (!wroteWhole)
                out += whole;
            wroteWhole = true;
        } else {
            out += fraction.left(it.count);
            fraction.remove(0, qMin<qsizetype>(it.count, fraction.size()));
        }
    }
    // A mask with no placeholder or point still gets the whole part at its end.
    if (!wroteWhole)
        out += whole;
    // The sign goes in front of everything, literals included.
    return r.negative ? QLatin1Char('-') + out : out;
}

QString formatNumber(Currency value, const QString &mask)
{
    return formatNumber(decimalText(value), mask);
}

QString formatNumber(double value, const QString &mask)
{
    return formatNumber(decimalText(value), mask);
}

QString formatDateTime(const QDateTime &value, const QString &format)
{
    // Letters fold to lower case, so "MM" and "mm" both mean month, or minutes right after an
    // hour.
    const QList<MaskItem> items = tokenize(format, QStringLiteral("dmyahns/:"), true);
    const Regional &reg = regional();
    const QDate d = value.date();
    const QTime t = value.time();
    auto two = [](int n) {
        return QString::number(n).rightJustified(2, QLatin1Char('0'));
    };
    auto number = [&two](int n, int count) {
        return count >= 2 ? two(n) : QString::number(n);
    };
    QString out;
    bool afterHour = false;
    for (const MaskItem &it : items) {
        const char16_t c = it.code.unicode();
        if (it.code.isNull()) {
            // Literal items continue past the afterHour update below, so text between an hour and
            // an "m" leaves the "m" meaning minutes: "h mm" shows minutes.
            out += it.literal;
            continue;
        }
        switch (c) {
        case 'd':
            out += number(d.day(), it.count);
            break;
        case 'm':
            out += afterHour ? number(t.minute(), it.count) : number(d.month(), it.count);
            break;
        case 'y':
        case 'a':
            // Three letters or more give the four-digit year; fewer give the year modulo 100,
            // zero-padded to two digits.
            out += it.count >= 3 ? QString::number(d.year()).rightJustified(4, QLatin1Char('0'))
                                 : two(d.year() % 100);
            break;
        case 'h':
            out += number(t.hour(), it.count);
            break;
        case 'n':
            out += number(t.minute(), it.count);
            break;
        case 's':
            out += number(t.second(), it.count);
            break;
        case '/':
            // Each "/" in a run writes one regional date separator, however long that separator
            // is.
            out +=
                QString(it.count, QLatin1Char(' ')).replace(QLatin1String(" "), reg.dateSeparator);
            break;
        case ':':
            out +=
                QString(it.count, QLatin1Char(' ')).replace(QLatin1String(" "), reg.timeSeparator);
            break;
        default:
            break;
        }
        // "m" right after an hour (separators between allowed) means minutes.
        if (c == 'h')
            afterHour = true;
        else if (c != ':' && c != '/')
            afterHour = false;
    }
    return out;
}

QString shortDateText(const QDate &date)
{
    // The date is formatted at midnight, so any time codes in the picture show zeros.
    return formatDateTime(QDateTime(date, QTime(0, 0)), regional().shortDateFormat);
}

namespace {

// Order of day, month and year in the regional short-date picture ("DMY" by default).
QString regionalOrder()
{
    // Example: "dd-MM-yyyy" yields "DMY", and "a" counts as a year letter. A picture lacking any
    // of the three letters falls back to "DMY".
    QString order;
    for (const QChar c : regional().shortDateFormat) {
        QChar k = c.toUpper();
        if (k == QLatin1Char('A'))
            k = QLatin1Char('Y');
        if ((k == QLatin1Char('D') || k == QLatin1Char('M') || k == QLatin1Char('Y'))
            && !order.contains(k))
            order += k;
    }
    return order.size() == 3 ? order : QStringLiteral("DMY");
}

int fullYear(const QString &digits)
{
    const int y = digits.toInt();
    // Up to two digits are read as a short year: "29" is 2029 and "30" is 1930. Longer texts stand
    // as written, so "099" is year 99.
    if (digits.size() <= 2)
        return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

// Builds a date from numbers in the given order of D, M and Y letters.
std::optional<QDate> dateInOrder(const QStringList &nums, const QString &order)
{
    // Letters the order does not name keep day 1, month 1 and the current year from clock(), so
    // order "DM" fills in this year.
    int day = 1, month = 1, year = clock().now().date().year();
    for (qsizetype i = 0; i < nums.size() && i < order.size(); ++i) {
        if (order.at(i) == QLatin1Char('D'))
            day = nums.at(i).toInt();
        else if (order.at(i) == QLatin1Char('M'))
            month = nums.at(i).toInt();
        else
            year = fullYear(nums.at(i));
    }
    const QDate d(year, month, day);
    // QDate rejects combinations such as month 13, or day 31 in a 30-day month; the caller then
    // gets no date and can retry.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<QDate> readDate(const QStringList &nums)
{
    QString order = regionalOrder();
    if (nums.size() == 3) {
        // Three or more digits in the first number, as in "123 4 5", mean year-month-day whatever
        // the regional order.
        if (nums.at(0).size() >= 3)
            order = QStringLiteral("YMD");
    } else if (nums.size() == 2) {
        // Day and month of this year, unless one number can only be a year.
        if (nums.at(0).size() >= 3 || nums.at(0).toInt() > 31)
            order = QStringLiteral("YM");
        else if (nums.at(1).size() >= 3 || nums.at(1).toInt() > 31)
            order = QStringLiteral("MY");
        else
            order.remove(QLatin1Char('Y'));
    } else {
        // One number, or more than three, is never a date.
        return std::nullopt;
    }
    if (auto d = dateInOrder(nums, order))
        return d;
    // Day and month the other way round, the reading tried next.
    QString swapped = order;
    // Example with order DMY: "02 13 99" fails on month 13, then succeeds under MDY as day 13 of
    // month 2.
    for (QChar &c : swapped)
        c = c == QLatin1Char('D') ? QLatin1Char('M') : c == QLatin1Char('M') ? QLatin1Char('D') : c;
    return dateInOrder(nums, swapped);
}

} // namespace

bool parseDateTime(const QString &text, QDateTime *out)
{
    QString s = text.trimmed();
    if (s.isEmpty() || s.size() > kLongestDateText)
        return false;
    QTime time(0, 0);
    static const QRegularExpression timeRe(
        QStringLiteral("(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm]?)?\\s*$"));
    const QRegularExpressionMatch m = timeRe.match(s);
    bool hasTime = false;
    if (m.hasMatch()) {
        int h = m.captured(1).toInt();
        const QString ampm = m.captured(4).toUpper();
        if (ampm.startsWith(QLatin1Char('P')) && h < 12)
            h += 12;
        else if (ampm.startsWith(QLatin1Char('A')) && h == 12)
            h = 0;
        time = QTime(h, m.captured(2).toInt(), m.captured(3).toInt());
        // An out-of-range time such as "25:00" fails the whole parse rather than being read as a
        // date.
        if (!time.isValid())
            return false;
        hasTime = true;
        s = s.left(m.capturedStart()).trimmed();
    }
    if (s.isEmpty()) {
        if (!hasTime)
            return false;
        *out = QDateTime(QDate(1899, 12, 30), time);
        return true;
    }
    QString normal = s;
    const QString sep = regional().dateSeparator;
    // The regional separator becomes a blank first, so it still divides the numbers even when it
    // is outside the split set.
    if (!sep.isEmpty())
        normal.replace(sep, QLatin1String(" "));
    static const QRegularExpression split(QStringLiteral("[\\s/.\\-,]+"));
    const QStringList parts = normal.split(split, Qt::SkipEmptyParts);
    static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
    for (const QString &p : parts) {
        // Only parts of one to four digits pass, so month names or mixed text make the whole parse
        // fail.
        if (!digits.match(p).hasMatch())
            return false;
    }
    const std::optional<QDate> d = readDate(parts);
    if (!d)
        return false;
    *out = QDateTime(*d, time);
    return true;
}

} // namespace rt
