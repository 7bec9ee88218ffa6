/*
 * Tests decimal formatting and date handling. Numbers are split into sign, whole and fraction
 * digit strings, then rounded and laid out by masks. Dates are written by masks and read back in
 * the regional day-month order. Separators come from a process-wide regional setting that each
 * test installs through a scope, which resets it to the defaults at the end. Date reading also
 * takes the current date from an installed clock.
 */
#include "runtime/Format.h"
#include "runtime/Regional.h"
#include "support/TestDoubles.h"

#include <gtest/gtest.h>

namespace {

// Installs regional values for one test and puts the defaults back afterwards.
class RegionalScope
{
public:
    explicit RegionalScope(const rt::Regional &values) { rt::setRegional(values); }
    ~RegionalScope() { rt::setRegional(rt::Regional()); }
};

rt::Regional portuguese()
{
    rt::Regional r;
    r.decimalSeparator = QStringLiteral(",");
    r.thousandsSeparator = QStringLiteral(".");
    r.dateSeparator = QStringLiteral("/");
    r.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    r.timeSeparator = QStringLiteral(":");
    return r;
}

} // namespace

TEST(Format, DecimalTextOfCurrencyAndDouble)
{
    // Raw -12345000 is -1234.5: the sign is kept apart and the fraction loses its trailing zeros,
    // leaving "5".
    const rt::DecimalText c = rt::decimalText(rt::Currency::fromRaw(-12345000));
    EXPECT_TRUE(c.negative);
    EXPECT_EQ(c.whole, "1234");
    EXPECT_EQ(c.fraction, "5");
    EXPECT_EQ(rt::plainText(rt::decimalText(rt::Currency::fromRaw(5))), "0.0005");
    EXPECT_EQ(rt::plainText(rt::decimalText(0.1 + 0.2)), "0.3"); // 15 significant digits
    EXPECT_EQ(rt::plainText(rt::decimalText(1e-5)), "0.00001");
    // Large doubles are written out in full digits, never in exponent form.
    EXPECT_EQ(rt::plainText(rt::decimalText(-2.5e20)), "-250000000000000000000");
    EXPECT_EQ(rt::plainText(rt::decimalText(0.0)), "0");
}

TEST(Format, RoundingModes)
{
    using R = rt::Rounding;
    struct Case
    {
        double value;
        int decimals;
        R mode;
        const char *expected;
    } const cases[] = {
        {999.995, 2, R::HalfAwayFromZero, "1000"}, {-2.675, 2, R::HalfAwayFromZero, "-2.68"},
        {-0.004, 2, R::HalfAwayFromZero, "0"},     {2.5, 0, R::HalfAwayFromZero, "3"},
        {2.665, 2, R::HalfEven, "2.66"},           {2.675, 2, R::HalfEven, "2.68"},
        {2.6651, 2, R::HalfEven, "2.67"},          {-3.5, 0, R::HalfEven, "-4"},
        {2.0567, 2, R::TowardZero, "2.05"},        {-2.0567, 2, R::TowardZero, "-2.05"},
        {1234.9951, 2, R::AwayFromZero, "1235"},   {1234.56, 2, R::AwayFromZero, "1234.56"},
        {-0.001, 2, R::AwayFromZero, "-0.01"},     {7.25, -1, R::TowardZero, "7"},
    };
    // Rounding works on the decimal digits rather than on the binary double, so 2.665 and 2.675
    // are exact ties, and half-even gives 2.66 and 2.68. A carry can reach the whole part, so
    // 999.995 becomes 1000. A result of zero, as from -0.004, loses its minus sign.
    for (const Case &c : cases)
        EXPECT_EQ(rt::plainText(rt::roundDecimal(rt::decimalText(c.value), c.decimals, c.mode)),
                  c.expected)
            << c.value << " " << c.decimals;
}

TEST(Format, NumberMasks)
{
    // With these values, masks written with "," and "." come out with "." grouping and ","
    // decimals.
    const RegionalScope scope(portuguese());
    struct Case
    {
        double value;
        const char *mask;
        const char *expected;
    } const cases[] = {
        {1234567.891, "#,##0.00", "1.234.567,89"},
        {1234.5, "#,###,###,##0.00", "1.234,50"},
        {234, "#,###,###,##0.", "234,"},
        {-1234.5, "#,##0.00", "-1.234,50"},
        {0.5, "#.00", ",50"},
        {0.5, "0.0#", "0,5"},
        {2.675, "############0.00", "2,68"},
        {5, "000", "005"},
        {12.3456, "0.0000", "12,3456"},
        {7, "\"R$ \"0", "R$ 7"},
        {-0.004, "0.00", "0,00"},
    };
    // In a mask, "#" is an optional digit, "0" a forced one, a comma in the whole part turns on
    // grouping, and quoted text is copied. 0.5 under "#.00" loses its leading zero, and a mask
    // ending in "." keeps the separator.
    for (const Case &c : cases)
        EXPECT_EQ(rt::formatNumber(c.value, QString::fromUtf8(c.mask)),
                  QString::fromUtf8(c.expected))
            << c.value << " " << c.mask;
    // Currency values go through the same masks; raw 26750 is exactly 2.675 and comes out as 2,68.
    EXPECT_EQ(rt::formatNumber(rt::Currency::fromRaw(26750), QStringLiteral("0.00")), "2,68");
}

TEST(Format, DateMasksOfTheOldPlatform)
{
    const RegionalScope scope(portuguese());
    const QDateTime t(QDate(2026, 3, 5), QTime(9, 7, 4));
    struct Case
    {
        const char *format;
        const char *expected;
    } const cases[] = {
        {"dd-MM-yyyy", "05-03-2026"}, {"dd-MM-aaaa", "05-03-2026"},
        {"dd-mm-yyyy", "05-03-2026"}, {"d/M/yy", "5/3/26"},
        {"yyyy-mm-dd", "2026-03-05"}, {"hh:mm:ss", "09:07:04"},
        {"hh:nn", "09:07"},           {"h\\h", "9h"},
        {"dd \"de\" mm", "05 de 03"},
    };
    // "aaaa" is a year like "yyyy" and "nn" is minutes. "mm" is the month next to day or year
    // fields but minutes after hours. A backslash or double quotes make literal text.
    for (const Case &c : cases)
        EXPECT_EQ(rt::formatDateTime(t, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected))
            << c.format;
    // The short date follows the regional shortDateFormat.
    EXPECT_EQ(rt::shortDateText(t.date()), "05/03/2026");
}

TEST(Format, DateReadingFollowsTheRegionalOrder)
{
    testing_support::FixedClock clock; // 2026-12-07
    const rt::ScopedClock installed(&clock);
    rt::Regional dmy = portuguese();
    const RegionalScope scope(dmy);
    struct Case
    {
        const char *text;
        bool ok;
        QDate date;
        QTime time;
    } const cases[] = {
        {"05/03/2026", true, QDate(2026, 3, 5), QTime(0, 0)},
        {"5-3-2026", true, QDate(2026, 3, 5), QTime(0, 0)},
        {"2026-03-05", true, QDate(2026, 3, 5), QTime(0, 0)},
        {"2026-03-05 23:59:10", true, QDate(2026, 3, 5), QTime(23, 59, 10)},
        {"05/03/26", true, QDate(2026, 3, 5), QTime(0, 0)},
        {"05/03/45", true, QDate(1945, 3, 5), QTime(0, 0)},
        {"5/3", true, QDate(2026, 3, 5), QTime(0, 0)},
        {"12/31/2026", true, QDate(2026, 12, 31), QTime(0, 0)}, // day and month swapped
        {"23:59", true, QDate(1899, 12, 30), QTime(23, 59)},
        {"31/02/2026", false, QDate(), QTime()},
        {"abc", false, QDate(), QTime()},
        {"5", false, QDate(), QTime()},
        {"", false, QDate(), QTime()},
    };
    // Texts may follow the regional day-month order or ISO order. Under this clock a missing year
    // takes 2026, a two-digit 26 reads as 2026 and 45 as 1945. A pair that only fits as a date
    // when swapped is swapped. A time alone gets the date 1899-12-30. Impossible dates, single
    // numbers and empty text fail.
    for (const Case &c : cases) {
        QDateTime got;
        ASSERT_EQ(rt::parseDateTime(QString::fromUtf8(c.text), &got), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(got.date(), c.date) << c.text;
            EXPECT_EQ(got.time(), c.time) << c.text;
        }
    }
    // With month-first order the same shape of text reads the other way, so 03/05 is March 5. The
    // scope's destructor still resets this at the end.
    dmy.shortDateFormat = QStringLiteral("MM/dd/yyyy");
    rt::setRegional(dmy);
    QDateTime got;
    ASSERT_TRUE(rt::parseDateTime(QStringLiteral("03/05/2026"), &got));
    EXPECT_EQ(got.date(), QDate(2026, 3, 5));
}

// Date texts come from the database and the settings, of any length: one longer than any date
// is written in is none, whatever it holds, and no pattern runs on it. Blanks around a date are
// no part of it.
TEST(Format, ATextLongerThanAnyDateIsNone)
{
    const RegionalScope scope(portuguese());
    const QString date = QStringLiteral("05/03/2026");
    const QString time = QStringLiteral("23:59");
    // Builds a text of exactly the given length, with the date, then blanks, then the time, so
    // every blank sits inside.
    const auto padded = [&](qsizetype length) {
        return date + QString(length - date.size() - time.size(), u' ') + time;
    };
    constexpr qsizetype kMegabytes = 8 * 1024 * 1024;
    struct Case
    {
        const char *name;
        QString text;
        bool ok;
    } const cases[] = {
        {"blanks inside, at the longest", padded(rt::kLongestDateText), true},
        {"blanks inside, one more", padded(rt::kLongestDateText + 1), false},
        {"blanks inside, megabytes", padded(kMegabytes), false},
        {"megabytes of blanks around",
         QString(kMegabytes, u' ') + date + u' ' + time + QString(kMegabytes, u'\t'), true},
        {"megabytes of times", QStringLiteral("1:1 ").repeated(kMegabytes / 4) + time, false},
        {"megabytes of separators", date + QString(kMegabytes, u'-') + QStringLiteral("7"), false},
    };
    // Blanks around the text are stripped before the length limit applies, so megabytes of outer
    // spaces and tabs still parse. Inner blanks one past kLongestDateText fail, and so do long
    // runs of times or separators.
    for (const Case &c : cases) {
        QDateTime got;
        ASSERT_EQ(rt::parseDateTime(c.text, &got), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(got, QDateTime(QDate(2026, 3, 5), QTime(23, 59))) << c.name;
        }
    }
}
