/*
 * Tests how CheckRegionalSettings reads the system's regional values through a RegionalSource,
 * repairs those it will not use, publishes them in the program globals and the runtime's regional
 * settings, and writes corrections to a settings store. TableSource answers numbered settings from
 * a map, and the fixture installs it and an in-memory store for the life of each test. As check
 * shows, 14 is the decimal separator, 15 the thousands separator, 16 the grouping, 29 the date
 * separator, 30 the time separator and 31 the short date format.
 */
#include "support/TestDoubles.h"
#include "support/program/ProgramState.h"
#include "util/EDiv.h"
#include "util/ModDiversos.h"
#include "util/ProgramGlobals.h"
#include "util/RegionalSource.h"

#include "runtime/Regional.h"
#include "runtime/Strings.h"

#include <QLocale>
#include <QMap>
#include <gtest/gtest.h>

using namespace util;

namespace {

class TableSource final : public RegionalSource
{
public:
    rt::Variant value(std::int32_t setting) const override
    {
        // A setting absent from values gives an Empty variant rather than an empty string.
        return values.contains(setting) ? rt::Variant(values.value(setting)) : rt::Variant();
    }
    QMap<std::int32_t, QString> values;
};

struct Values
{
    const char *decimal;
    const char *thousands;
    const char *grouping;
    const char *format;
    const char *time;
    const char *date;
};

// A fresh program with the given system values, a private settings store and the
// runtime's regional values put back at the end.
class RegionalSettings : public testing_support::ProgramStateTest
{
protected:
    void check(const Values &v)
    {
        // Replaces the whole map, so each check sees exactly these six system values.
        source.values = {{14, QString::fromUtf8(v.decimal)},  {15, QString::fromUtf8(v.thousands)},
                         {16, QString::fromUtf8(v.grouping)}, {31, QString::fromUtf8(v.format)},
                         {30, QString::fromUtf8(v.time)},     {29, QString::fromUtf8(v.date)}};
        CheckRegionalSettings();
    }
    QString stored(int setting) const
    {
        return store.value(QStringLiteral("Dravik"), QStringLiteral("Regional"),
                           QString::number(setting), QStringLiteral("<none>"));
    }

    TableSource source;
    ScopedRegionalSource installedSource {&source};
    testing_support::MemorySettings store;
    rt::ScopedSettings installedStore {&store};
};

} // namespace

TEST_F(RegionalSettings, TheSixOrdersAreKept)
{
    // Eight formats, two of them spelled with aaaa, that are taken as they are, so nothing is
    // written under 31.
    const char *formats[][2] = {{"dd/MM/yyyy", "/"}, {"MM/dd/yyyy", "/"}, {"yyyy-MM-dd", "-"},
                                {"MM.yyyy.dd", "."}, {"dd.yyyy.MM", "."}, {"yyyy/dd/MM", "/"},
                                {"dd-MM-aaaa", "-"}, {"aaaa.MM.dd", "."}};
    for (const auto &f : formats) {
        // The store is cleared first so each case shows only what its own check wrote.
        store.m_values.clear();
        check({",", ".", "3;0", f[0], ":", f[1]});
        EXPECT_EQ(globals().RegionalFormatoData, f[0]);
        EXPECT_EQ(stored(31), "<none>") << f[0];
    }
}

TEST_F(RegionalSettings, OtherFormatsAreReplacedAndTheSeparatorFollows)
{
    // Formats outside the kept orders become dd-MM-yyyy, or dd-MM-aaaa when the year is written
    // with a, and the date separator becomes - to match.
    struct Case
    {
        const char *format;
        const char *sep;
        const char *newFormat;
        const char *newSep;
    } const cases[] = {
        {"d/M/yyyy", "/", "dd-MM-yyyy", "-"},   {"dd/MM/yy", "/", "dd-MM-yyyy", "-"},
        {"d MMM yyyy", " ", "dd-MM-yyyy", "-"}, {"dd-MM-aa", "-", "dd-MM-aaaa", "-"},
        {"d-M-aaaa", "-", "dd-MM-aaaa", "-"},
    };
    for (const Case &c : cases) {
        store.m_values.clear();
        check({",", ".", "3", c.format, ":", c.sep});
        EXPECT_EQ(globals().RegionalFormatoData, c.newFormat) << c.format;
        EXPECT_EQ(globals().RegionalSepData, c.newSep) << c.format;
        EXPECT_EQ(stored(31), c.newFormat);
        EXPECT_EQ(rt::regional().shortDateFormat, c.newFormat);
        EXPECT_EQ(rt::regional().dateSeparator, c.newSep);
    }
    // The blank separator is trimmed away: its copy stays empty.
    EXPECT_EQ(globals().RegionalSepDataCopia, "-");
    store.m_values.clear();
    // A format that needs replacing with a blank separator: the copy keeps the trimmed empty text,
    // while the separator used and stored is -.
    check({",", ".", "3", "d MMM yyyy", ":", " "});
    EXPECT_EQ(globals().RegionalSepDataCopia, "");
    EXPECT_EQ(globals().RegionalSepData, "-");
    EXPECT_EQ(stored(29), "-");
}

TEST_F(RegionalSettings, SeparatorRepairs)
{
    // Equal decimal and thousands separators, or a - in either, make both fall back to . and ,; a
    // digit or blank date separator becomes -, and the copy holds - for the digit but empty text
    // for the blank.
    struct Case
    {
        Values in;
        const char *decimal;
        const char *thousands;
        const char *date;
        const char *copy;
    } const cases[] = {
        {{",", ",", "3;0", "dd/MM/yyyy", ":", "/"}, ".", ",", "/", "/"},
        {{"-", ".", "3;0", "dd/MM/yyyy", ":", "/"}, ".", ",", "/", "/"},
        {{",", "-", "3;0", "dd/MM/yyyy", ":", "/"}, ".", ",", "/", "/"},
        {{",", ".", "3;0", "dd1MM1yyyy", ":", "1"}, ",", ".", "-", "-"},
        {{",", ".", "3;0", "ddMMyyyy", ":", "  "}, ",", ".", "-", ""},
    };
    for (const Case &c : cases) {
        store.m_values.clear();
        check(c.in);
        EXPECT_EQ(globals().RegionalSepDecimal, c.decimal) << c.in.decimal << c.in.thousands;
        EXPECT_EQ(globals().RegionalSepMilhares, c.thousands) << c.in.decimal << c.in.thousands;
        EXPECT_EQ(globals().RegionalSepData, c.date) << c.in.date;
        EXPECT_EQ(globals().RegionalSepDataCopia, c.copy) << c.in.date;
    }
    // The grouping 3;0 is published as 3, and the time separator passes through as read.
    EXPECT_EQ(globals().RegionalAgrupamento, "3");
    EXPECT_EQ(globals().RegionalSepHora, ":");
}

TEST_F(RegionalSettings, EachCheckLooksAtTheSystemAgain)
{
    // Equal separators and a d/M/yyyy format: each correction is written to the store under its
    // setting number.
    check({",", ",", "3;0", "d/M/yyyy", ".", "/"});
    EXPECT_EQ(stored(14), ".");
    EXPECT_EQ(stored(15), ",");
    EXPECT_EQ(stored(29), "-");
    // The runtime's own conversions follow the corrected values.
    EXPECT_EQ(rt::regional().decimalSeparator, ".");
    double d = 0;
    EXPECT_TRUE(rt::parseNumber(QStringLiteral("1,234.5"), &d));
    EXPECT_EQ(d, 1234.5);

    // A later start with the same system corrects the same way.
    resetProgramGlobals();
    // The reset drops the EDiv, so a new one is installed before CheckRegionalSettings runs again
    // on the unchanged source and store.
    globals().GlobalEDiv = std::make_unique<EDiv>();
    CheckRegionalSettings();
    EXPECT_EQ(globals().RegionalFormatoData, "dd-MM-yyyy");
    EXPECT_EQ(globals().RegionalSepDecimal, ".");
    EXPECT_EQ(globals().RegionalSepData, "-");

    // Once the user has put the system right, its values are used as they are.
    resetProgramGlobals();
    globals().GlobalEDiv = std::make_unique<EDiv>();
    // With usable system values the earlier corrections in the store are overwritten with empty
    // text, as the reads of 14 and 29 show.
    check({",", ".", "3;0", "dd/MM/yyyy", ":", "/"});
    EXPECT_EQ(globals().RegionalSepDecimal, ",");
    EXPECT_EQ(globals().RegionalSepMilhares, ".");
    EXPECT_EQ(globals().RegionalFormatoData, "dd/MM/yyyy");
    EXPECT_EQ(globals().RegionalSepData, "/");
    EXPECT_EQ(globals().RegionalSepHora, ":");
    EXPECT_EQ(rt::regional().decimalSeparator, ",");
    EXPECT_EQ(stored(14), "");
    EXPECT_EQ(stored(29), "");
}

TEST_F(RegionalSettings, ABlankThousandsSeparatorIsKept)
{
    // A blank thousands separator survives the repairs, and numbers written with it read back as
    // the same amount.
    check({",", " ", "3;0", "dd-MM-yyyy", ":", "-"});
    EXPECT_EQ(globals().RegionalSepMilhares, " ");
    EXPECT_EQ(globals().RegionalSepDecimal, ",");
    const EDiv &e = *globals().GlobalEDiv;
    const QString shown = e.FDNum(rt::Currency::fromInt(1234568), 0);
    EXPECT_EQ(shown, "1 234 568");
    EXPECT_EQ(StringToCurrency(shown), rt::Currency::fromInt(1234568));
    EXPECT_EQ(e.FDNum(rt::Currency::fromDouble(1234567.89), 2), "1 234 567,89");
    EXPECT_EQ(StringToCurrency(QStringLiteral("1 234 567,89")),
              rt::Currency::fromDouble(1234567.89));
    // Only a blank is kept: the date separator is still trimmed away and repaired.
    check({",", " ", "3;0", "ddMMyyyy", ":", " "});
    EXPECT_EQ(globals().RegionalSepData, "-");
}

TEST_F(RegionalSettings, ASeparatorThatFellBackNeverTakesTheOthersPlace)
{
    check({",", ".", "3;0", "dd-MM-yyyy", ":", "-"});
    const EDiv &e = *globals().GlobalEDiv;
    const rt::Currency amount = rt::Currency::fromDouble(1234567.89);
    // No thousands separator could be read: its fallback "," would be the decimal one.
    globals().RegionalSepMilhares.clear();
    QString mil, dec;
    // Empty mil and dec ask for the regional separators, and the ones used are written back: . for
    // thousands and the regional , for decimals.
    EXPECT_EQ(e.FDNum(amount, 2, 0, 0, mil, dec), "1.234.567,89");
    EXPECT_EQ(mil, ".");
    EXPECT_EQ(dec, ",");
    EXPECT_EQ(e.StrToCurr(QStringLiteral("1234567,89")), amount);
    // The regional thousands separator against a decimal point the caller chose.
    globals().RegionalSepMilhares = QStringLiteral(".");
    // The caller's . for decimals makes the regional . for thousands give way to ,, and StrToCurr
    // reads that text back with the same choice.
    EXPECT_EQ(e.FDNum(amount, 2, 0, 0, QString(), QStringLiteral(".")), "1,234,567.89");
    EXPECT_EQ(e.StrToCurr(QStringLiteral("1,234,567.89"), QString(), QStringLiteral(".")), amount);
    // Separators the caller chose are the caller's, even the same twice.
    EXPECT_EQ(e.FDNum(amount, 2, 0, 0, QStringLiteral("."), QStringLiteral(".")), "1.234.567.89");
    // A thousands separator the caller chose stays; the decimal one that fell back yields.
    globals().RegionalSepDecimal = QStringLiteral(",");
    mil = QStringLiteral(",");
    dec.clear();
    // The caller's , for thousands is kept; the regional decimal , clashes with it, so . is used
    // and written back into dec.
    EXPECT_EQ(e.FDNum(amount, 2, 0, 0, mil, dec), "1,234,567.89");
    EXPECT_EQ(dec, ".");
}

TEST_F(RegionalSettings, APortugueseSystemShowsItsOwnGrouping)
{
    // Serves every setting from a fixed pt_PT locale, whose thousands separator is a no-break
    // space.
    class LocaleSource final : public RegionalSource
    {
    public:
        rt::Variant value(std::int32_t setting) const override
        {
            return RegionalSource::valueOf(QLocale(QStringLiteral("pt_PT")), setting);
        }
    } portuguese;
    const ScopedRegionalSource installed(&portuguese);
    CheckRegionalSettings();
    const EDiv &e = *globals().GlobalEDiv;
    const QString shown = e.FDNum(rt::Currency::fromDouble(1234567.89), 2);
    EXPECT_EQ(shown, QStringLiteral("1\u00A0234\u00A0567,89"));
    EXPECT_EQ(StringToCurrency(shown), rt::Currency::fromDouble(1234567.89));
}

TEST_F(RegionalSettings, GetAndSetLocale)
{
    const EDiv &e = *globals().GlobalEDiv;
    // The source's value has blanks around it that Get_locale trims; an unknown setting gives
    // Empty, and a value set by Set_locale is what the next read returns.
    source.values = {{14, QStringLiteral("  ,  ")}};
    EXPECT_EQ(e.Get_locale(14), rt::Variant(QStringLiteral(",")));
    EXPECT_TRUE(e.Get_locale(99).isEmpty());
    e.Set_locale(14, QStringLiteral("."));
    EXPECT_EQ(e.Get_locale(14), rt::Variant(QStringLiteral(".")));
}

TEST_F(RegionalSettings, FormatLocalTime)
{
    check({",", ".", "3;0", "dd-MM-yyyy", ":", "-"});
    // Hours and minutes are padded to two digits, seconds are dropped, hours above 23 are kept,
    // text without the time separator gives Empty, and a lone separator gives 00:00.
    struct Case
    {
        const char *in;
        const char *out; // nullptr: Empty
    } const cases[] = {{"9:5", "09:05"}, {"14:30:15", "14:30"}, {"123:4", "123:04"},
                       {"930", nullptr}, {" 7 : 8 ", "07:08"},  {":", "00:00"}};
    for (const Case &c : cases) {
        const rt::Variant v = FormatLocalTime(QString::fromUtf8(c.in));
        if (c.out)
            EXPECT_EQ(v, rt::Variant(QString::fromUtf8(c.out))) << c.in;
        else
            EXPECT_TRUE(v.isEmpty()) << c.in;
    }
    // The output uses the time separator held in the globals at the time of the call.
    globals().RegionalSepHora = QStringLiteral("h");
    EXPECT_EQ(FormatLocalTime(QStringLiteral("9:5")), rt::Variant(QStringLiteral("09h05")));
}

TEST_F(RegionalSettings, StringToCurrency)
{
    check({",", ".", "3;0", "dd-MM-yyyy", ":", "-"});
    // Amounts parse with the regional separators and round to four decimals: 12,34567 is 123456.7
    // raw and becomes 123457; text that is not a number and empty text give 0.
    struct Case
    {
        const char *in;
        std::int64_t raw;
    } const cases[] = {
        {"1.234,56", 12345600}, {"  1.234,50", 12345000}, {"abc", 0}, {"-12,5", -125000}, {"", 0},
        {"12,34567", 123457}};
    for (const Case &c : cases)
        EXPECT_EQ(StringToCurrency(QString::fromUtf8(c.in)).raw(), c.raw) << c.in;

    // A blank character matches an empty thousands separator.
    globals().RegionalSepMilhares.clear();
    EXPECT_EQ(StringToCurrency(QStringLiteral("1 234,5")).raw(), 12345000);
}
