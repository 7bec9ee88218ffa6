/*
 * Tests the rounding, formatting and number-reading members of the utility object that the program
 * fixture supplies through e(). Most tests are tables of input and expected result, walked in a
 * loop that prints the failing input. Some members report misuse in a message box. The fixture's
 * notifier records those boxes, so a test checks that none appeared before a bad call and exactly
 * one after it, along with its text and style. setRegional changes the separators that FDNum falls
 * back on when the caller passes none, so later calls in that test depend on it.
 */
#include "support/program/ProgramFixture.h"

#include "runtime/RtError.h"

namespace {

class EDivNumbers : public ProgramFixture
{
};

// Expected values go through the same conversion as the inputs, so both sides of each comparison
// are Currency values built the same way.
rt::Currency cur(double v)
{
    return rt::Currency::fromDouble(v);
}

} // namespace

TEST_F(EDivNumbers, ArredondaValModes)
{
    // One row per call: the value, the decimal count, the mode and the expected Currency. The rows
    // with modes −3 and 20 give the same results as mode 1 (2.675 becomes 2.68) and mode 5 (2.0567
    // becomes 2.05).
    struct Case
    {
        double value;
        int decimals;
        int mode;
        double result;
    } const cases[] = {
        {2.675, 2, 1, 2.68},
        {2.665, 2, 1, 2.67},
        {2.664, 2, 1, 2.66},
        {-2.675, 2, 1, -2.68},
        {2.5, 0, 1, 3},
        {3.5, 0, 1, 4},
        {2.4, 0, 1, 2},
        {7, 2, 1, 7},
        {1234.5678, 2, 0, 1234.5678},
        {1234.5678, 2, 2, 1230},
        {1235.4, 1, 2, 1240},
        {124.5, 1, 2, 120},
        {124.5, 0, 2, 130},
        {1249, 0, 3, 1200},
        {1250, 0, 3, 1300},
        {1499, 0, 4, 1000},
        {1500, 0, 4, 2000},
        {2.0567, 2, 5, 2.05},
        {1234.5678, 2, 6, 1230},
        {127, 0, 6, 120},
        {1234.5678, 2, 7, 1200},
        {1234.5678, 2, 8, 1000},
        {1234.5611, 2, 9, 1234.57},
        {1234.9951, 2, 9, 1235},
        {1234.56, 2, 9, 1234.56},
        {1234.5, 1, 10, 1240},
        {1230, 0, 10, 1240},
        {1234.5, 1, 11, 1300},
        {1234, 0, 12, 2000},
        {1234.5, 1, 13, 1235},
        {1234.4, 0, 13, 1234},
        {1234.5678, 2, 14, 1234},
        {1234.01, 2, 15, 1235},
        {1234, 2, 15, 1234},
        {2.675, 2, -3, 2.68},
        {2.0567, 2, 20, 2.05},
        // Beyond the table: four places keep the value; a negative count gives 0.
        {2.6755, 4, 1, 2.6755},
        {2.675, -1, 1, 0},
        {99.5, 0, 1, 100},
    };
    // The value, the decimal count and the mode are printed on failure, because many rows share a
    // value such as 1234.5678.
    for (const Case &c : cases)
        EXPECT_EQ(e().ArredondaVal(cur(c.value), c.decimals, c.mode), cur(c.result))
            << c.value << " d=" << c.decimals << " mode=" << c.mode;
    // The largest amount cannot be raised: the failure gives 0, not an error.
    EXPECT_EQ(e().ArredondaVal(rt::Currency::fromRaw(INT64_MAX), 2, 9), rt::Currency());
}

TEST_F(EDivNumbers, EarlierRoundingMembers)
{
    // The older member rounds 2.665 down to 2.66 in mode 1, where ArredondaVal gives 2.67, so the
    // two cannot be swapped for each other.
    EXPECT_EQ(e().OldArredondaVal(cur(2.665), 2, 1), cur(2.66));
    EXPECT_EQ(e().OldArredondaVal(cur(2.5), 0, 1), cur(3));
    EXPECT_EQ(e().OldArredondaVal(cur(7), 2, 2), cur(7));
    EXPECT_EQ(e().OldArredondaVal(cur(1234.995), 2, 9), cur(1235));
    EXPECT_EQ(e().OldArredondaVal(cur(1234.567), 2, 2), cur(1230));
    EXPECT_EQ(e().OldArredondaVal(cur(2.0567), 2, 5), cur(2.05));
    EXPECT_EQ(e().OldArredondaVal(cur(2.4), 0, 3), cur(3));

    // A single-precision Variant comes back unchanged: 2.5f in mode 4 stays 2.5f. Doubles and
    // Currency are rounded and keep their own type, as the next rows show.
    const rt::Variant single = rt::Variant::fromSingle(2.5f);
    EXPECT_EQ(e().ArredondaValDecimal(single, 0, 4), single);
    EXPECT_EQ(e().ArredondaValDecimal(rt::Variant(2.0567), 2, 2), rt::Variant(2.05));
    EXPECT_EQ(e().ArredondaValDecimal(rt::Variant(2.0561), 2, 3), rt::Variant(2.06));
    EXPECT_EQ(e().ArredondaValDecimal(rt::Variant(cur(2.665)), 2, 1), rt::Variant(cur(2.66)));
    EXPECT_EQ(e().ArredondaValDecimal(rt::Variant(2.665), 2, 1), rt::Variant(2.66));
    EXPECT_EQ(e().ArredondaValDecimal(rt::Variant(2.5), 0, 1), rt::Variant(3.0));
    EXPECT_EQ(e().ArredondaValDecimal(rt::Variant(2.0000001), 0, 3), rt::Variant(2.0));
    EXPECT_EQ(e().ArredondaValDecimal(rt::Variant(2.25), 2, 2), rt::Variant(2.25));

    // comp is written by the call: after rounding 2.675 to two places it holds 12.
    std::int16_t comp = 0;
    EXPECT_EQ(e().Arredonda(cur(2.675), 2, comp), cur(2.68));
    EXPECT_EQ(comp, 12);
    EXPECT_EQ(e().Arredonda(cur(-2.5), 0), cur(-3));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    EXPECT_EQ(e().Arredonda(cur(2.675), 5), rt::Currency());
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text, "O Número de casas Decimais tem que ser  entre (0 e 4)");
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::OkOnly);

    // ArredondaDez works in tens. upDown 0 goes toward zero (127 and −127 give 120 and −120, and 7
    // gives 0). upDown 1 goes away from zero, and it moves even an exact ten: 130 becomes 140.
    struct Case
    {
        double value;
        int upDown;
        double result;
    } const tens[] = {{124.5, 0, 120}, {125, 1, 130},   {130, 1, 140},
                      {127, 0, 120},   {-127, 0, -120}, {7, 0, 0},
                      {7, 1, 10},      {195, 1, 200},   {-127, 1, -130}};
    for (const Case &c : tens)
        EXPECT_EQ(e().ArredondaDez(cur(c.value), c.upDown), rt::Variant(cur(c.result))) << c.value;
}

// A null mil or dec means the caller gave none, and the defaults "." and "," are used. "SSM" as
// mil drops the thousands mark. The rows also show that rounding can carry into a new group
// (999.995 gives "1.000,00") and that a negative value rounding to zero keeps its sign ("-0,00").
TEST_F(EDivNumbers, FDNumTable)
{
    struct Case
    {
        double value;
        int decimals;
        // A null pointer is passed as a null QString, not as an empty one.
        const char *mil; // nullptr: not given
        const char *dec;
        const char *result;
    } const cases[] = {
        {1234567.891, 2, nullptr, nullptr, "1.234.567,89"},
        {1234567.891, 2, "SSM", nullptr, "1234567,89"},
        {1234567.891, 2, " ", ".", "1 234 567.89"},
        {-1234.5, 2, nullptr, nullptr, "-1.234,50"},
        {123456, 0, nullptr, nullptr, "123.456"},
        {0, 2, nullptr, nullptr, "0,00"},
        {0, 0, nullptr, nullptr, "0"},
        {2.999, 2, nullptr, nullptr, "3,00"},
        {2.5, 0, nullptr, nullptr, "3"},
        {999.995, 2, nullptr, nullptr, "1.000,00"},
        {-0.004, 2, nullptr, nullptr, "-0,00"},
        {1.2345, 7, nullptr, nullptr, "1,2345"},
        {1.5, -2, nullptr, nullptr, "2"},
        {1234.5, 4, "SSM", ".", "1234.5000"},
    };
    for (const Case &c : cases) {
        QString mil = c.mil ? QString::fromUtf8(c.mil) : QString();
        QString dec = c.dec ? QString::fromUtf8(c.dec) : QString();
        EXPECT_EQ(e().FDNum(cur(c.value), c.decimals, 0, 0, mil, dec), c.result) << c.value;
    }
    // Empty mil and dec are written back with the defaults "." and ",". "SSM" is written back as
    // an empty string.
    QString mil, dec;
    e().FDNum(cur(1), 2, 0, 0, mil, dec);
    EXPECT_EQ(mil, ".");
    EXPECT_EQ(dec, ",");
    mil = QStringLiteral("SSM");
    e().FDNum(cur(1), 2, 0, 0, mil, dec);
    EXPECT_EQ(mil, "");

    // With the first regional settings, the two-argument FDNum prints "1234567,89" with no
    // thousands mark. With both marks empty, it prints "," thousands and "." decimals.
    setRegional(QStringLiteral("dd-MM-yyyy"), QStringLiteral("-"), QStringLiteral("."),
                QStringLiteral(","), QStringLiteral("0"));
    EXPECT_EQ(e().FDNum(cur(1234567.891), 2), "1234567,89");
    setRegional(QStringLiteral("dd-MM-yyyy"), QStringLiteral("-"), QString(), QString());
    EXPECT_EQ(e().FDNum(cur(1234567.891), 2), "1,234,567.89");
}

TEST_F(EDivNumbers, OldFDNum)
{
    // OldFDNum groups thousands with "." and writes "," before decimals. A Currency of 2.675 is
    // rounded to "2,68".
    EXPECT_EQ(e().OldFDNum(rt::Variant(1234.5), 2, 1), "1.234,50");
    EXPECT_EQ(e().OldFDNum(rt::Variant(234.0), 2, 2), "234,00");
    EXPECT_EQ(e().OldFDNum(rt::Variant(-234.0), 2, 1), "-234,00");
    EXPECT_EQ(e().OldFDNum(rt::Variant(-1234567.0), 0, 1), "-1.234.567");
    EXPECT_EQ(e().OldFDNum(rt::Variant(cur(2.675)), 2, 1), "2,68");
    // Unlike FDNum, non-empty mil and dec ("x" and "y") are still overwritten with "." and ",".
    QString mil = QStringLiteral("x"), dec = QStringLiteral("y");
    e().OldFDNum(rt::Variant(1.0), 2, 1, 0, mil, dec);
    EXPECT_EQ(mil, ".");
    EXPECT_EQ(dec, ",");
}

TEST_F(EDivNumbers, ReadingTypedNumbers)
{
    // Text is read with "." thousands and "," decimals, and an empty string gives a zero Currency.
    // Values beyond the target's range throw rt::Error instead of saturating: 1E+39 for a single,
    // 1E+20 for a Currency.
    EXPECT_EQ(e().StrToCurr(QStringLiteral("1.234,56")), cur(1234.56));
    EXPECT_EQ(e().StrToCurr(QString()), rt::Currency());
    EXPECT_EQ(e().StrToDbl(QStringLiteral("1 234,5"), QStringLiteral(" "), QStringLiteral(",")),
              1234.5);
    EXPECT_EQ(e().StrToSng(QStringLiteral("-0,25")), -0.25f);
    EXPECT_THROW(e().StrToSng(QStringLiteral("1E+39")), rt::Error);
    EXPECT_THROW(e().StrToCurr(QStringLiteral("1E+20")), rt::Error);
    QString mil, dec;
    e().StrToDbl(QStringLiteral("1"), mil, dec);
    EXPECT_EQ(mil, ".");
    EXPECT_EQ(dec, ",");

    // NumToVBNum rewrites typed text with a "." decimal point and no thousands mark. It pads to
    // the given places ("15" with 2 gives "15.00", with 0 gives "15."). It keeps "-0,5" at one
    // place, and text that is no number becomes "0.0".
    struct Case
    {
        const char *text;
        int decimals;
        const char *result;
    } const cases[] = {{"1.234,56", 2, "1234.56"}, {"15", 2, "15.00"},      {"15", 0, "15."},
                       {"-0,5", 2, "-0.5"},        {"-12,75", 2, "-12.75"}, {"abc", 1, "0.0"}};
    for (const Case &c : cases)
        EXPECT_EQ(e().NumToVBNum(QString::fromUtf8(c.text), c.decimals), c.result) << c.text;
}

TEST_F(EDivNumbers, FlagsAndIntegers)
{
    EXPECT_EQ(e().BoolToInt(true), 1);
    EXPECT_EQ(e().BoolToInt(false), 0);
    EXPECT_TRUE(e().IntToBool(1));
    EXPECT_FALSE(e().IntToBool(0));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    // Only 1 and 0 are accepted. Any other value returns false and shows one OkOnly box.
    EXPECT_FALSE(e().IntToBool(2));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text, "Esta Função só deve ser utilizada com valores de 1 e 0");
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::OkOnly);
}
