#pragma once

#include "Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace rt {

// Dates are held as OLE dates: days since 1899-12-30, the time of day as the fraction
// (negative values keep a positive time part). The range runs from
// 0100-01-01 to 9999-12-31; a number outside it (or not a number) raises overflow (error 6).
double toOleDate(const QDateTime &dt);
QDateTime fromOleDate(double ole);

// The program's tagged value. Empty (never assigned), Null (no data) and the empty
// text are three different values.
class Variant
{
public:
    enum class Type {
        Empty,
        Null,
        Integer,
        Long,
        Single,
        Double,
        Currency,
        Date,
        String,
        Boolean,
        Bytes
    };

    Variant() = default; // Empty
    Variant(const QString &text);
    Variant(const char *text);
    Variant(std::int32_t value);
    Variant(double value);
    Variant(Currency value);

    static Variant null();
    static Variant fromInt16(std::int16_t value);
    static Variant fromSingle(float value);
    static Variant fromBool(bool value);
    static Variant fromDate(double oleDate);
    static Variant fromDateTime(const QDateTime &dt);
    static Variant fromBytes(const QByteArray &bytes);
    // A whole number of a 64-bit column: Long when it fits, else Double (exact to 2^53),
    // as the providers hand out numeric(18,0) keys.
    static Variant fromInteger(std::int64_t value);

    Type type() const { return m_type; }
    bool isEmpty() const { return m_type == Type::Empty; }
    bool isNull() const { return m_type == Type::Null; }
    bool isNumeric() const; // IsNumeric: numbers, Booleans, Empty, and texts that read as numbers
    bool isDate() const; // IsDate: dates, and texts that read as ISO dates

    // Conversions with the runtime's rules (CStr, CInt, CLng, CSng, CDbl, CCur, CBool, CDate):
    // Null raises error 94, texts that are no number raise 13, out of range raises 6.
    QString toString() const;
    std::int16_t toInt16() const;
    std::int32_t toInt32() const;
    float toSingle() const;
    double toDouble() const;
    Currency toCurrency() const;
    bool toBool() const;
    double toDate() const;
    QDateTime toDateTime() const;
    QByteArray toBytes() const;

    // Same type and same value (Empty, Null and "" all differ).
    bool operator==(const Variant &other) const;

private:
    using Storage =
        std::variant<std::monostate, std::int64_t, double, Currency, QString, bool, QByteArray>;
    Variant(Type type, Storage value)
        : m_type(type)
        , m_value(std::move(value))
    {
    }

    Type m_type = Type::Empty;
    Storage m_value;
};

// The order of two values as the runtime's comparisons give it: numbers (Empty, Booleans and
// dates among them) by value, texts exactly, Empty against a text as the empty text, and a
// number before any text. Null and bytes have no order.
std::optional<int> compareValues(const Variant &a, const Variant &b);

// Text of a date in the regional short-date format, with the time when there is one.
QString dateToText(double oleDate);

} // namespace rt
