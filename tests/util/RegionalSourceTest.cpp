/*
 * Checks RegionalSource::valueOf, which turns a QLocale into the setting values the program reads,
 * for the decimal and thousands separators and the digit grouping across several locales, plus the
 * date format and the date and time separators for pt_PT. It also checks that regionalSource()
 * answers each of the six settings exactly as valueOf does for QLocale::system(), and that an
 * unknown setting gives Empty in both.
 */
#include "util/RegionalSource.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace util;

// The thousands separator and the digit grouping come from one place, the locale, so that
// the grouping a site's locale shows is the one the program writes.
TEST(RegionalSource, SeparatorAndGroupingComeFromTheSameLocale)
{
    struct Case
    {
        QLocale locale;
        QString decimal;
        QString thousands;
        QString grouping;
    } const cases[] = {
        {QLocale(QStringLiteral("pt_PT")), ",", QStringLiteral("\u00A0"), "3;0"},
        {QLocale(QStringLiteral("de_DE")), ",", ".", "3;0"},
        {QLocale(QStringLiteral("en_US")), ".", ",", "3;0"},
        {QLocale(QStringLiteral("en_IN")), ".", ",", "3;2;0"},
        // The C locale groups nothing.
        {QLocale::c(), ".", ",", "0"},
    };
    for (const Case &c : cases) {
        const std::string name = c.locale.name().toStdString();
        EXPECT_EQ(RegionalSource::valueOf(c.locale, LocaleSepDecimal), rt::Variant(c.decimal))
            << name;
        EXPECT_EQ(RegionalSource::valueOf(c.locale, LocaleSepMilhares), rt::Variant(c.thousands))
            << name;
        EXPECT_EQ(RegionalSource::valueOf(c.locale, LocaleAgrupamento), rt::Variant(c.grouping))
            << name;
    }
    const QLocale pt(QStringLiteral("pt_PT"));
    // pt_PT's short date format has a two-digit year, one of the formats the settings check
    // replaces.
    EXPECT_EQ(RegionalSource::valueOf(pt, LocaleFormatoData), rt::Variant("dd/MM/yy"));
    EXPECT_EQ(RegionalSource::valueOf(pt, LocaleSepData), rt::Variant("/"));
    EXPECT_EQ(RegionalSource::valueOf(pt, LocaleSepHora), rt::Variant(":"));
    EXPECT_TRUE(RegionalSource::valueOf(pt, 99).isEmpty());
}

TEST(RegionalSource, SystemValuesAreTheSystemLocales)
{
    // These six are the settings CheckRegionalSettings reads; 99 is not one of them and gives
    // Empty.
    for (const int setting : {14, 15, 16, 29, 30, 31})
        EXPECT_EQ(regionalSource().value(setting),
                  RegionalSource::valueOf(QLocale::system(), setting))
            << setting;
    EXPECT_TRUE(regionalSource().value(99).isEmpty());
}
