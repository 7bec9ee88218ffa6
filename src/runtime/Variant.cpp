#include "Variant.h"

#include "Format.h"
#include "Regional.h"
#include "RtError.h"
#include "Strings.h"

#include <cmath>
#include <limits>

namespace rt {

namespace {
// Day 0 of every OLE date; all day counts here are measured from it.
const QDate kOleEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
// Day numbers of 0100-01-01 and of the day after 9999-12-31.
constexpr double kFirstDay = -657434.0;
constexpr double kDayAfterLast = 2958466.0;

// A date number in the OLE date range; anything else (1e30, NaN) would make a day
// count no integer can take.
double checkedDate(double ole)
{
    // Written as a negated test so that NaN, which fails every comparison, also raises. The lower
    // bound sits one below kFirstDay because a negative date carries its time further down:
    // -657434.5 is noon of the first day.
    if (!(ole > kFirstDay - 1.0 && ole < kDayAfterLast))
        throw Error(ErrOverflow);
    return ole;
}

// Reads "yyyy-MM-dd", optionally followed by " hh:mm[:ss]" or "Thh:mm[:ss]".
bool parseIsoDate(const QString &text, double *out)
{
    const QString s = text.trimmed();
    // Tried in order, and the first valid QDateTime wins; a text with a date only matches none of
    // these and falls through to the QDate check below.
    static const char *const kFormats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss",
                                           "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm",
                                           "yyyy-MM-dd HH:mm:ss.zzz"};
    for (const char *f : kFormats) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid()) {
            *out = toOleDate(dt);
            return true;
        }
    }
    const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    if (d.isValid()) {
        *out = double(kOleEpoch.daysTo(d));
        return true;
    }
    return false;
}

} // namespace

double toOleDate(const QDateTime &dt)
{
    const double days = double(kOleEpoch.daysTo(dt.date()));
    const double frac = double(dt.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the time is subtracted, so the whole part still names the day: 1899-12-29
    // 06:00 gives -1.25, not -0.75.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromOleDate(double ole)
{
    // Raises overflow first, so trunc and the qint64 day count below stay in range.
    checkedDate(ole);
    const double whole = std::trunc(ole);
    // The fraction is taken as positive for either sign, mirroring toOleDate: -1.25 gives day -1
    // plus 0.25 of a day, which is 06:00.
    const double frac = std::fabs(ole - whole);
    // Rounded to whole milliseconds; a fraction that rounds to a full 86400000 ms carries into the
    // next day through addMSecs.
    const qint64 ms = qint64(std::llround(frac * kMsPerDay));
    QDateTime dt(kOleEpoch.addDays(qint64(whole)), QTime(0, 0));
    return dt.addMSecs(ms);
}

QString dateToText(double ole)
{
    const QDateTime dt = fromOleDate(ole);
    const Regional &reg = regional();
    // Day 0 counts as "no date": 0.5 shows only "12:00:00", while 0 shows the date because it has
    // no time either.
    const bool hasDate = std::trunc(ole) != 0.0;
    const bool hasTime = dt.time().msecsSinceStartOfDay() != 0;
    QString text;
    if (hasDate || !hasTime)
        text = shortDateText(dt.date());
    if (hasTime) {
        const QTime t = dt.time();
        const QString sep = reg.timeSeparator;
        // Always 24-hour, with two-digit fields and the regional separator; milliseconds are not
        // shown.
        const QString time = QString::number(t.hour()).rightJustified(2, QLatin1Char('0')) + sep
            + QString::number(t.minute()).rightJustified(2, QLatin1Char('0')) + sep
            + QString::number(t.second()).rightJustified(2, QLatin1Char('0'));
        text = text.isEmpty() ? time : text + QLatin1Char(' ') + time;
    }
    return text;
}

Variant::Variant(const QString &text)
    : Variant(Type::String, text)
{
}

Variant::Variant(const char *text)
    : Variant(QString::fromUtf8(text))
{
}

Variant::Variant(std::int32_t value)
    : Variant(Type::Long, std::int64_t(value))
{
}

Variant::Variant(double value)
    : Variant(Type::Double, value)
{
}

Variant::Variant(Currency value)
    : Variant(Type::Currency, value)
{
}

Variant Variant::null()
{
    return Variant(Type::Null, std::monostate());
}

Variant Variant::fromInt16(std::int16_t value)
{
    return Variant(Type::Integer, std::int64_t(value));
}

Variant Variant::fromSingle(float value)
{
    return Variant(Type::Single, double(value));
}

Variant Variant::fromBool(bool value)
{
    return Variant(Type::Boolean, value);
}

Variant Variant::fromDate(double oleDate)
{
    return Variant(Type::Date, oleDate);
}

Variant Variant::fromDateTime(const QDateTime &dt)
{
    return fromDate(toOleDate(dt));
}

Variant Variant::fromInteger(std::int64_t value)
{
    if (value >= INT32_MIN && value <= INT32_MAX)
        return Variant(std::int32_t(value));
    return Variant(double(value));
}

Variant Variant::fromBytes(const QByteArray &bytes)
{
    return Variant(Type::Bytes, bytes);
}

bool Variant::isNumeric() const
{
    switch (m_type) {
    case Type::Empty:
    case Type::Integer:
    case Type::Long:
    case Type::Single:
    case Type::Double:
    case Type::Currency:
    case Type::Boolean:
        return true;
    case Type::String:
        return rt::isNumeric(std::get<QString>(m_value));
    default:
        return false;
    }
}

bool Variant::isDate() const
{
    if (m_type == Type::Date)
        return true;
    double ignored = 0;
    // Only ISO texts count; a text in any other date layout is not a date here.
    return m_type == Type::String && parseIsoDate(std::get<QString>(m_value), &ignored);
}

QString Variant::toString() const
{
    switch (m_type) {
    case Type::Empty:
        return QString();
    case Type::Null:
        throw Error(ErrInvalidUseOfNull);
    case Type::Integer:
    case Type::Long:
        return QString::number(std::get<std::int64_t>(m_value));
    case Type::Single:
        // Seven digits hide the float's noise: fromSingle(0.1f) stores 0.100000001490116... and
        // prints "0.1".
        return numberToText(std::get<double>(m_value), 7);
    case Type::Double:
        return numberToText(std::get<double>(m_value), 15);
    case Type::Currency: {
        QString t = std::get<Currency>(m_value).toPlainString();
        if (regional().decimalSeparator != QLatin1String("."))
            t.replace(QLatin1Char('.'), regional().decimalSeparator);
        return t;
    }
    case Type::Date:
        return dateToText(std::get<double>(m_value));
    case Type::String:
        return std::get<QString>(m_value);
    case Type::Boolean:
        // Fixed English words rather than regional ones, which toBool reads back.
        return std::get<bool>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Bytes: {
        // A byte array read as text takes two bytes per character (UTF-16).
        const QByteArray &b = std::get<QByteArray>(m_value);
        // An odd trailing byte is dropped by the division by two.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
    }
    }
    return QString();
}

double Variant::toDouble() const
{
    switch (m_type) {
    case Type::Empty:
        return 0.0;
    case Type::Null:
        throw Error(ErrInvalidUseOfNull);
    case Type::Integer:
    case Type::Long:
        return double(std::get<std::int64_t>(m_value));
    case Type::Single:
    case Type::Double:
    case Type::Date:
        return std::get<double>(m_value);
    case Type::Currency:
        return std::get<Currency>(m_value).toDouble();
    case Type::Boolean:
        return std::get<bool>(m_value) ? -1.0 : 0.0;
    case Type::String: {
        double d = 0;
        // The regional separators apply: where the decimal separator is ',', "1,5" reads as 1.5.
        if (!parseNumber(std::get<QString>(m_value), &d))
            throw Error(ErrTypeMismatch);
        return d;
    }
    case Type::Bytes:
        throw Error(ErrTypeMismatch);
    }
    return 0.0;
}

std::int16_t Variant::toInt16() const
{
    return cint(toDouble());
}

std::int32_t Variant::toInt32() const
{
    return clng(toDouble());
}

float Variant::toSingle() const
{
    const double d = toDouble();
    // Infinities and NaN pass through; only finite values beyond the float range raise.
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
        throw Error(ErrOverflow);
    return float(d);
}

Currency Variant::toCurrency() const
{
    switch (m_type) {
    case Type::Currency:
        return std::get<Currency>(m_value);
    case Type::Integer:
    case Type::Long:
        // Whole numbers reach Currency with no double in between.
        return Currency::fromInt(std::get<std::int64_t>(m_value));
    default:
        return Currency::fromDouble(toDouble());
    }
}

bool Variant::toBool() const
{
    switch (m_type) {
    case Type::Boolean:
        return std::get<bool>(m_value);
    case Type::String: {
        const QString &s = std::get<QString>(m_value);
        if (equalsText(trim(s), QStringLiteral("True")))
            return true;
        if (equalsText(trim(s), QStringLiteral("False")))
            return false;
        return toDouble() != 0.0;
    }
    case Type::Bytes:
        throw Error(ErrTypeMismatch);
    default:
        return toDouble() != 0.0;
    }
}

double Variant::toDate() const
{
    switch (m_type) {
    case Type::Date:
        return std::get<double>(m_value);
    case Type::String: {
        double d = 0;
        // A numeric text such as "36000", or "12/31/2000", raises type mismatch.
        if (parseIsoDate(std::get<QString>(m_value), &d))
            return d;
        throw Error(ErrTypeMismatch);
    }
    case Type::Bytes:
    case Type::Boolean:
        throw Error(ErrTypeMismatch);
    default:
        return checkedDate(toDouble());
    }
}

QDateTime Variant::toDateTime() const
{
    return fromOleDate(toDate());
}

QByteArray Variant::toBytes() const
{
    switch (m_type) {
    case Type::Bytes:
        return std::get<QByteArray>(m_value);
    case Type::Empty:
        return QByteArray();
    case Type::Null:
        throw Error(ErrInvalidUseOfNull);
    default: {
        const QString s = toString();
        // The reverse of the Bytes case of toString: each UTF-16 unit becomes two bytes in host
        // order, so a number becomes the bytes of its text.
        return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    }
    }
}

bool Variant::operator==(const Variant &other) const
{
    // Integer 1 and Long 1 share equal storage but differ by tag; Long 1 and Double 1 also differ
    // in storage.
    return m_type == other.m_type && m_value == other.m_value;
}

std::optional<int> compareValues(const Variant &a, const Variant &b)
{
    using T = Variant::Type;
    // Null or bytes on either side means there is no order.
    if (a.isNull() || b.isNull() || a.type() == T::Bytes || b.type() == T::Bytes)
        return std::nullopt;
    const bool aText = a.type() == T::String;
    const bool bText = b.type() == T::String;
    if (aText && bText)
        return a.toString().compare(b.toString(), Qt::CaseSensitive);
    if (aText || bText) {
        const Variant &other = aText ? b : a;
        if (other.isEmpty())
            return aText ? a.toString().compare(QString()) : QString().compare(b.toString());
        // Any number sorts before any text, whatever the text holds: 5 against "1" gives -1.
        return aText ? 1 : -1;
    }
    // Everything left is a number, Empty included.
    const double x = a.toDouble();
    // Empty gives 0, Boolean -1 or 0, and a Date its day number.
    const double y = b.toDouble();
    // When either value is NaN, both tests fail and the result is 0.
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace rt
