/*
 * Checks the runtime's Variant value type against its conversion rules: three distinct "nothing"
 * values, the text of each type, numeric rounding and the error numbers of failed conversions,
 * dates held as day numbers, the ordering compareValues gives, wide integers and regional date
 * settings. Each test builds values and compares the results with expected text, numbers or the
 * number of the raised Error.
 */
#include "runtime/Variant.h"
#include "runtime/Format.h"
#include "runtime/Regional.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace rt;

// Empty, Null and an empty String are unequal to one another; Empty converts quietly to "", 0 and
// False, while Null raises ErrInvalidUseOfNull as soon as it is converted to text.
TEST(Variant, EmptyNullAndEmptyTextAreThreeValues)
{
    const Variant empty;
    const Variant null = Variant::null();
    const Variant text(QString {});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(text.type(), Variant::Type::String);
    EXPECT_FALSE(empty == null);
    EXPECT_FALSE(empty == text);
    EXPECT_FALSE(null == text);
    EXPECT_EQ(empty.toString(), "");
    EXPECT_EQ(empty.toDouble(), 0.0);
    EXPECT_FALSE(empty.toBool());
    // A try block rather than EXPECT_THROW, so that the error number is checked as well as the
    // throw.
    try {
        (void)null.toString();
        ADD_FAILURE();
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), ErrInvalidUseOfNull);
    }
}

TEST(Variant, ConversionsToText)
{
    EXPECT_EQ(Variant::fromBool(true).toString(), "True");
    EXPECT_EQ(Variant::fromBool(false).toString(), "False");
    EXPECT_EQ(Variant::fromInt16(-7).toString(), "-7");
    EXPECT_EQ(Variant(2.5).toString(), "2.5");
    // Currency counts ten-thousandths: raw 15000 is 1.5, and the 50000 below is 5.
    EXPECT_EQ(Variant(Currency::fromRaw(15000)).toString(), "1.5");
    // A date at midnight is rendered without its time; any other time follows the date after a
    // space.
    EXPECT_EQ(Variant::fromDateTime(QDateTime(QDate(2026, 12, 7), QTime(0, 0))).toString(),
              "07-12-2026");
    EXPECT_EQ(Variant::fromDateTime(QDateTime(QDate(2026, 12, 7), QTime(9, 5, 3))).toString(),
              "07-12-2026 09:05:03");
}

TEST(Variant, NumericConversions)
{
    // True converts to -1; text is trimmed and read as a number before rounding, and a half rounds
    // to the even side: " 2.5 " gives 2, 3.5 gives 4, and "1.23456" gives raw 12346 from 12345.6.
    EXPECT_EQ(Variant::fromBool(true).toInt16(), -1);
    EXPECT_EQ(Variant("12").toInt32(), 12);
    EXPECT_EQ(Variant(" 2.5 ").toInt16(), 2);
    EXPECT_EQ(Variant(3.5).toInt16(), 4);
    EXPECT_EQ(Variant("1.23456").toCurrency().raw(), 12346);
    EXPECT_EQ(Variant(std::int32_t(5)).toCurrency().raw(), 50000);
    EXPECT_TRUE(Variant("-1").toBool());
    EXPECT_TRUE(Variant("true").toBool());
    EXPECT_FALSE(Variant("False").toBool());
    EXPECT_FALSE(Variant("0").toBool());

    // Each row pairs a value with the error toInt16 must raise: text that is not a number, empty
    // text and bytes are type mismatches, while 40000 lies past the 16-bit maximum of 32767 and
    // overflows.
    const struct
    {
        Variant v;
        int error;
    } failures[] = {
        {Variant("abc"), ErrTypeMismatch},
        {Variant(""), ErrTypeMismatch},
        {Variant(40000.0), ErrOverflow},
        {Variant::fromBytes("ab"), ErrTypeMismatch},
    };
    for (const auto &f : failures) {
        try {
            (void)f.v.toInt16();
            ADD_FAILURE() << f.v.toString().toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), f.error);
        }
    }
    // Text becomes a Boolean only as a number or as true/false; 1e300 is far past the Currency
    // range.
    EXPECT_THROW((void)Variant("yes").toBool(), Error);
    EXPECT_THROW((void)Variant(1e300).toCurrency(), Error);
}

TEST(Variant, DatesFromIsoText)
{
    // A date is a count of days from 1899-12-30, with the time of day as the fraction: two days
    // later gives 2.0, and 12:00 adds 0.5.
    EXPECT_DOUBLE_EQ(Variant("1899-12-30").toDate(), 0.0);
    EXPECT_DOUBLE_EQ(Variant("1900-01-01").toDate(), 2.0);
    EXPECT_DOUBLE_EQ(Variant("2026-12-07 12:00:00").toDate(), 46363.5);
    EXPECT_EQ(Variant("2026-12-07T06:00").toDateTime(), QDateTime(QDate(2026, 12, 7), QTime(6, 0)));
    EXPECT_TRUE(Variant("2026-02-28").isDate());
    EXPECT_FALSE(Variant("2026-02-30").isDate());
    EXPECT_THROW((void)Variant("07/12/2026x").toDate(), Error);
    // Negative dates keep a positive time of day.
    EXPECT_EQ(fromOleDate(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // The reverse conversion gives back the same -1.25, so negative values make the round trip.
    EXPECT_DOUBLE_EQ(toOleDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
}

TEST(Variant, CompareValuesOrdersNumbersBeforeTextsAndNothingWithNull)
{
    using rt::Variant;
    const Variant empty;
    const struct
    {
        Variant a, b;
        // Only the sign of the expected result counts; nullopt where no order exists, as with Null
        // or with bytes.
        std::optional<int> order; // sign only
    } rows[] = {
        {Variant(2), Variant(2.0), 0}, // numbers by value, whatever their type
        {Variant::fromInt16(1), rt::Currency::fromRaw(15000), -1},
        {Variant::fromBool(true), Variant(0), -1}, // True is -1
        {empty, Variant(0), 0},
        {empty, Variant(""), 0}, // Empty meets a text as the empty text
        {Variant("a"), empty, 1},
        {Variant(""), empty, 0},
        {Variant("a"), Variant("A"), 1}, // case matters
        {Variant("b"), Variant("b"), 0},
        {Variant(99), Variant("1"), -1}, // a number before any text
        {Variant("1"), Variant(99), 1},
        {Variant::null(), Variant::null(), std::nullopt},
        {Variant::null(), Variant(1), std::nullopt},
        {Variant::fromBytes("x"), Variant::fromBytes("x"), std::nullopt},
    };
    int line = 0;
    for (const auto &row : rows) {
        // Labels a failure with the index of its row.
        SCOPED_TRACE(line++);
        const std::optional<int> got = rt::compareValues(row.a, row.b);
        // ASSERT ends the test at the first row where one side has a value and the other has none,
        // before an empty optional could be read.
        ASSERT_EQ(got.has_value(), row.order.has_value());
        if (got) {
            // Reduces any result to -1, 0 or 1, so that a result of 5 matches an expected 1.
            EXPECT_EQ((*got > 0) - (*got < 0), *row.order);
        }
    }
}

// fromInteger gives a Long when the value fits in 32 bits and a Double otherwise: 3000000000 is
// above INT32_MAX, becomes a Double and still prints with no fraction; 999999999999999999 rounds
// to 1e18 as a double.
TEST(Variant, WholeNumbersOfWideColumns)
{
    EXPECT_EQ(Variant::fromInteger(42).type(), Variant::Type::Long);
    EXPECT_EQ(Variant::fromInteger(INT32_MIN).toInt32(), INT32_MIN);
    const Variant wide = Variant::fromInteger(3000000000LL);
    EXPECT_EQ(wide.type(), Variant::Type::Double);
    EXPECT_EQ(wide.toString(), "3000000000");
    EXPECT_DOUBLE_EQ(Variant::fromInteger(999999999999999999LL).toDouble(), 1e18);
}

TEST(Variant, DateNumbersOutsideTheOldRangeOverflow)
{
    // The day numbers at the two ends of the range still convert; a day past either end, values of
    // huge magnitude and NaN raise ErrOverflow.
    EXPECT_EQ(Variant(2958465.5).toDateTime(), QDateTime(QDate(9999, 12, 31), QTime(12, 0)));
    EXPECT_EQ(Variant(-657434.0).toDateTime(), QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    const Variant outside[] = {Variant(val("1e30")), Variant(-1e30), Variant(2958466.0),
                               Variant(-657435.0), Variant(std::nan(""))};
    for (const Variant &v : outside) {
        try {
            (void)v.toDateTime();
            ADD_FAILURE() << v.toString().toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), ErrOverflow) << v.toString().toStdString();
        }
    }
    // A Variant built from an out-of-range date number is accepted and fails only when it is
    // rendered.
    try {
        (void)Variant::fromDate(1e30).toString();
        ADD_FAILURE();
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), ErrOverflow);
    }
}

TEST(Variant, DateTextFollowsTheRegionalPictureAndSeparator)
{
    // The regional settings are global, so the saved copy is put back at the end; only non-fatal
    // EXPECTs come before it, so the restore always runs.
    const Regional saved = regional();
    Regional r = saved;
    r.shortDateFormat = "dd/MM/yyyy";
    // The separator takes the place of the '/' in the picture, so "dd/MM/yyyy" renders as
    // 05.03.2026.
    r.dateSeparator = ".";
    setRegional(r);
    const QDate d(2026, 3, 5);
    EXPECT_EQ(Variant::fromDateTime(QDateTime(d, QTime(0, 0))).toString(), shortDateText(d));
    EXPECT_EQ(shortDateText(d), "05.03.2026");
    setRegional(saved);
}
