/*
 * Tests the fixed-point currency type, whose raw value counts ten-thousandths (1.0 is 10000):
 * half-to-even rounding from doubles, overflow at the 64-bit limits, and plain text output.
 */
#include "runtime/Currency.h"
#include "runtime/RtError.h"

#include <gtest/gtest.h>

using namespace rt;

TEST(Currency, FromDoubleRoundsHalfToEven)
{
    const struct
    {
        double in;
        std::int64_t raw;
    } cases[] = {
        {0.0, 0},
        {1.0, 10000},
        {-1.0, -10000},
        {0.00005, 0},
        {0.00015, 2},
        {0.00025, 2},
        {-0.00015, -2},
        {1.23456, 12346},
        {2.5, 25000},
        {123.45675, 1234568},
        {922337203685477.0, 9223372036854770000LL},
    };
    // Ties go to the even raw value: 0.00015 is 1.5 raw and rounds up to 2, while 0.00025 is 2.5
    // raw and rounds down to 2.
    for (const auto &c : cases)
        EXPECT_EQ(Currency::fromDouble(c.in).raw(), c.raw) << c.in;
}

TEST(Currency, OverflowOutsideTheRange)
{
    // 922337203685478 times 10000 is past INT64_MAX, while 922337203685477 still fits, as the last
    // check below shows.
    for (double v : {922337203685478.0, -922337203685478.0, 1e300, -1e300}) {
        try {
            Currency::fromDouble(v);
            ADD_FAILURE() << v;
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), ErrOverflow);
        }
    }
    EXPECT_THROW(Currency::fromRaw(INT64_MAX) + Currency::fromRaw(1), Error);
    EXPECT_THROW(-Currency::fromRaw(INT64_MIN), Error);
    EXPECT_THROW(Currency::fromInt(922337203685478LL), Error);
    EXPECT_EQ(Currency::fromInt(922337203685477LL).raw(), 9223372036854770000LL);
}

TEST(Currency, PlainText)
{
    // Trailing zeros of the four decimals are dropped, and the point goes too when no digits are
    // left.
    EXPECT_EQ(Currency::fromRaw(-125000).toPlainString(), "-12.5");
    EXPECT_EQ(Currency::fromRaw(30000).toPlainString(), "3");
    EXPECT_EQ(Currency::fromRaw(1).toPlainString(), "0.0001");
    EXPECT_EQ(Currency::fromRaw(INT64_MIN).toPlainString(), "-922337203685477.5808");
    EXPECT_EQ(Currency::fromRaw(INT64_MAX).toPlainString(), "922337203685477.5807");
}
