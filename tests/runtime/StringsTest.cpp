/*
 * Tests the runtime string and number helpers: trimming, 1-based substring and search functions,
 * the lenient val reader, and rounding conversions to 16- and 32-bit integers. It also covers the
 * strict number parser and the number-to-text writer, which follow the regional separators, and
 * checks that the C library's numeric locale changes none of this.
 */
#include "runtime/Strings.h"
#include "runtime/Regional.h"
#include "runtime/RtError.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace rt;

TEST(Strings, TrimRemovesBlanksOnly)
{
    EXPECT_EQ(trim("  a b  "), "a b");
    // Only spaces count as blanks; tabs, carriage returns and line feeds stay.
    EXPECT_EQ(trim("\t a \t"), "\t a \t");
    EXPECT_EQ(ltrim("  x "), "x ");
    EXPECT_EQ(rtrim("  x "), "  x");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("\r\nx\r\n"), "\r\nx\r\n");
}

TEST(Strings, MidLeftRight)
{
    // Positions are 1-based, so start 2 with length 3 takes characters 2 to 4. A start past the
    // end gives empty text; a start of 0 or a negative length raises an error.
    EXPECT_EQ(mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(mid("abcdef", 4), "def");
    EXPECT_EQ(mid("abc", 4), "");
    EXPECT_EQ(mid("abc", 2, 10), "bc");
    EXPECT_EQ(mid("abc", 1, 0), "");
    EXPECT_THROW(mid("abc", 0), Error);
    EXPECT_THROW(mid("abc", 1, -2), Error);
    EXPECT_EQ(left("abc", 5), "abc");
    EXPECT_EQ(right("abc", 2), "bc");
    EXPECT_THROW(left("abc", -1), Error);
    EXPECT_THROW(right("abc", -1), Error);
}

TEST(Strings, InStrAndInStrRev)
{
    const struct
    {
        qsizetype start;
        const char *s1, *s2;
        qsizetype want;
    } fwd[] = {
        {1, "abcabc", "c", 3}, {4, "abcabc", "c", 6}, {1, "abc", "", 1},  {4, "abc", "", 4},
        {5, "abc", "", 0},     {1, "", "a", 0},       {1, "abc", "x", 0}, {7, "abcabc", "c", 0},
    };
    // An empty search text is found at the start position while that is at most one past the end:
    // in "abc", start 4 gives 4 and start 5 gives 0.
    for (const auto &c : fwd)
        EXPECT_EQ(inStr(c.start, c.s1, c.s2), c.want) << c.s1 << " " << c.s2 << " " << c.start;
    EXPECT_EQ(inStr("ABC", "b", Qt::CaseInsensitive), 2);
    EXPECT_THROW(inStr(0, "a", "a"), Error);

    EXPECT_EQ(inStrRev("a\\b\\c", "\\"), 4);
    EXPECT_EQ(inStrRev("a\\b\\c", "\\", 3), 2);
    EXPECT_EQ(inStrRev("abcabc", "bc", 5), 2);
    EXPECT_EQ(inStrRev("abc", "x"), 0);
    EXPECT_EQ(inStrRev("", "x"), 0);
    // An empty text searched backwards from 2 returns 2, and a start past the end finds nothing
    // instead of being clamped.
    EXPECT_EQ(inStrRev("abc", "", 2), 2);
    EXPECT_EQ(inStrRev("abc", "c", 9), 0);
    EXPECT_THROW(inStrRev("abc", "c", 0), Error);
}

TEST(Strings, Val)
{
    const struct
    {
        const char *in;
        double want;
    } cases[] = {
        {"", 0},          {"abc", 0},     {"12abc", 12},      {"  1 2 3", 123},
        {"\t-4.5", -4.5}, {"1.2.3", 1.2}, {"1e3", 1000},      {"2D2", 200},
        {"1e", 1},        {"1e+", 1},     {"-", 0},           {".5", 0.5},
        {"&HFF", 255},    {"&HFFFF", -1}, {"&H8000", -32768}, {"&H10000", 65536},
        {"&O17", 15},     {"&hff", 255},  {"1,5", 1},         {"+7", 7},
        {"12\n3", 123},   {"3 . 5", 3.5}, {"&HFFFFFFFF", -1}, {"- 2", -2},
    };
    // Val skips spaces, tabs and line feeds anywhere, stops at the first character that cannot
    // continue a number, reads "D" as an exponent and drops an exponent with no digits. A comma
    // never acts as a decimal separator. Hex of up to four digits is 16-bit signed (&HFFFF is -1);
    // longer hex is 32-bit (&H10000 stays 65536).
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(val(QString::fromUtf8(c.in)), c.want) << c.in;
}

TEST(Strings, CIntAndCLngRoundHalfToEvenAndOverflow)
{
    const struct
    {
        double in;
        int want;
    } cases[] = {{0.5, 0},   {1.5, 2},         {2.5, 2},          {-2.5, -2},
                 {-3.5, -4}, {32767.4, 32767}, {-32768.4, -32768}};
    // Ties go to the even integer, and the range is checked after rounding, so 32767.5 becomes
    // 32768 and overflows.
    for (const auto &c : cases)
        EXPECT_EQ(cint(c.in), c.want) << c.in;
    EXPECT_THROW(cint(32767.5), Error);
    EXPECT_THROW(cint(-32768.6), Error);
    EXPECT_EQ(clng(2147483647.4), 2147483647);
    EXPECT_THROW(clng(2147483647.5), Error);
    EXPECT_EQ(clng(-2147483648.0), INT32_MIN);
}

TEST(Strings, ParseNumberUnderRegionalSeparators)
{
    Regional pt;
    pt.decimalSeparator = ",";
    pt.thousandsSeparator = ".";
    const Regional saved = regional();
    setRegional(pt);
    double d = 0;
    // Under these values "." groups and "," is the decimal point. Outer spaces are trimmed, and a
    // second decimal separator or text with no digits is rejected.
    EXPECT_TRUE(parseNumber(" 1.234,5 ", &d));
    EXPECT_DOUBLE_EQ(d, 1234.5);
    EXPECT_TRUE(parseNumber("-0,25", &d));
    EXPECT_DOUBLE_EQ(d, -0.25);
    EXPECT_FALSE(parseNumber("1,2,3", &d));
    EXPECT_FALSE(parseNumber("", &d));
    EXPECT_FALSE(parseNumber("abc", &d));
    EXPECT_EQ(numberToText(1.5), "1,5");
    setRegional(saved);
    EXPECT_TRUE(parseNumber("1.5", &d));
    EXPECT_DOUBLE_EQ(d, 1.5);
}

TEST(Strings, NumberToText)
{
    EXPECT_EQ(numberToText(0), "0");
    EXPECT_EQ(numberToText(-0.5), "-0.5");
    EXPECT_EQ(numberToText(123456789012345.0), "123456789012345");
    // Exponent form starts at 1E+15 and below 0.0001, with two exponent digits; the second
    // argument limits the significant digits, here to 7.
    EXPECT_EQ(numberToText(1e15), "1E+15");
    EXPECT_EQ(numberToText(0.0001), "0.0001");
    EXPECT_EQ(numberToText(0.00001), "1E-05");
    EXPECT_EQ(numberToText(0.1 + 0.2), "0.3");
    EXPECT_EQ(numberToText(3.14159274101257, 7), "3.141593");
}

TEST(Strings, NumbersBeyondADoubleOverflow)
{
    for (const char *text : {"1e400", "-1e400", "1D999"}) {
        try {
            (void)val(QString::fromLatin1(text));
            ADD_FAILURE() << text;
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), ErrOverflow) << text;
        }
        // A text that overflows in val is also not numeric.
        EXPECT_FALSE(isNumeric(QString::fromLatin1(text))) << text;
    }
    EXPECT_DOUBLE_EQ(val("1e300"), 1e300);
}

// The C library's locale, which the application object sets from the desktop's, never
// changes how a number is read.
TEST(Strings, NumbersReadAlikeUnderAPortugueseCLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "pt_PT.UTF-8"))
        GTEST_SKIP() << "no pt_PT.UTF-8 locale";
    EXPECT_DOUBLE_EQ(val("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(val("-0.25e1"), -2.5);
    double d = 0;
    EXPECT_TRUE(parseNumber("1234.5", &d));
    EXPECT_DOUBLE_EQ(d, 1234.5);
    // The checks above are EXPECT ones, which do not leave the test, so this line is reached and
    // puts the saved numeric locale back.
    std::setlocale(LC_NUMERIC, saved.c_str());
}
