// The sites run Portuguese desktops, and the application object takes the C library's locale
// from the environment (LANG=pt_PT.UTF-8 gives "," as its decimal point). Numbers must read the
// same whatever that locale is: only the program's own regional values may decide.
#include "runtime/Currency.h"
#include "runtime/Regional.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"
#include "runtime/Variant.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace rt;

namespace {

constexpr const char *kPortuguese = "pt_PT.UTF-8";

// The C library's locale switched for one test, as the application object switches it at start.
class ScopedCLocale
{
public:
    explicit ScopedCLocale(const char *name)
        : m_saved(std::setlocale(LC_ALL, nullptr))
        , m_ok(std::setlocale(LC_ALL, name) != nullptr)
    {
    }
    ~ScopedCLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
    ScopedCLocale(const ScopedCLocale &) = delete;
    ScopedCLocale &operator=(const ScopedCLocale &) = delete;
    bool ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok;
};

class NumbersUnderAPortugueseLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(locale.ok()) << "the " << kPortuguese
                                 << " locale is missing: scripts/setup-deps generates it";
    }
    void TearDown() override { setRegional(Regional()); }

    ScopedCLocale locale {kPortuguese};
};

TEST_F(NumbersUnderAPortugueseLocale, ValAlwaysReadsAPoint)
{
    const struct
    {
        const char *in;
        double want;
    } cases[] = {
        {"12.5", 12.5}, {"-0.25", -0.25}, {"1.234,5", 1.234}, {"3.5E2", 350}, {"1e-3", 0.001},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(val(QString::fromUtf8(c.in)), c.want) << c.in;
}

TEST_F(NumbersUnderAPortugueseLocale, TextsReadByTheRegionalSeparatorsOnly)
{
    Regional pt;
    pt.decimalSeparator = QStringLiteral(",");
    pt.thousandsSeparator = QStringLiteral(".");
    setRegional(pt);
    EXPECT_DOUBLE_EQ(Variant("1.234,5").toDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(Variant("0,25").toDouble(), 0.25);
    EXPECT_EQ(Variant("2,5").toCurrency(), Currency::fromRaw(25000));
    EXPECT_EQ(Variant("2,5").toInt16(), 2);
    EXPECT_EQ(numberToText(12.5), "12,5");

    setRegional(Regional());
    EXPECT_DOUBLE_EQ(Variant("0.25").toDouble(), 0.25);
    EXPECT_EQ(Variant("1,234.5").toCurrency(), Currency::fromRaw(12345000));
    EXPECT_EQ(Variant(" 3.5 ").toInt16(), 4);
}

TEST_F(NumbersUnderAPortugueseLocale, OverflowIsStillAnOverflow)
{
    try {
        (void)val(QStringLiteral("1.5e400"));
        ADD_FAILURE();
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), ErrOverflow);
    }
}

// ctest also runs this program with LC_ALL=pt_PT.UTF-8: then every test of the program ran
// under that locale, which this checks (a locale that is missing falls back to "C" silently).
TEST(TestLocale, TheProgramRunsUnderTheLocaleItWasStartedWith)
{
    const QByteArray expected = qgetenv("LC_ALL");
    if (expected.isEmpty())
        GTEST_SKIP() << "not started for a locale of its own";
    EXPECT_EQ(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), expected)
        << "the locale is missing: scripts/setup-deps generates it";
}

} // namespace
