// Currency conversion with the rates of the main database.
#include "widgets/ConvertCurrency.h"
#include "database/CSql.h"
#include "support/TestDoubles.h"
#include "support/picklist/RecordingPickList.h"
#include "support/program/ProgramState.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/sitedb/SiteDatabase.h"
#include "util/ProgramGlobals.h"

#include <gtest/gtest.h>

using namespace database;

using namespace util;
using namespace widgets;

using testing_support::ScriptedDatabase;

namespace {

// Points the program at a site database that holds a cambios table. It records the notifier's log
// lines and message boxes, and the pick list's questions.
class ConvertCurrencyTest : public testing_support::ProgramStateTest
{
protected:
    void SetUp() override
    {
        globals().GlobalCSql = &sql;
        site.use();
        // One row each: PTE with both rates, USD with rates near one, NUL with Null rates and ZER
        // with zero rates.
        ASSERT_TRUE(site.exec(
            QStringLiteral("create table cambios (codigo varchar(3), valor real, valor1 real)")));
        ASSERT_TRUE(site.exec(
            QStringLiteral("insert into cambios values ('PTE', 999, 200.482), ('USD', 1.1, 0.9), "
                           "('NUL', null, null), ('ZER', 0, 0)")));
    }
    // Uses EUR as the home code by default. The year is taken by value because ConvertCurrency may
    // write the default year back into it.
    rt::Currency convert(double amount, const QString &code, const QString &op,
                         const QString &cross, QString year,
                         const QString &home = QStringLiteral("EUR"))
    {
        return ConvertCurrency(rt::Currency::fromDouble(amount), code, op, cross, home, year);
    }

    CSql sql;
    testing_support::SiteDatabase site;
    testing_support::RecordingNotifier notifier;
    rt::ScopedNotifier notifierScope {&notifier};
    testing_support::RecordingPickList prompt;
    ScopedPickList promptScope {&prompt};
};

rt::Currency cur(double v)
{
    return rt::Currency::fromDouble(v);
}

// Rates are 32-bit floats; the cross step keeps its intermediate as one too.
double single(double v)
{
    return double(float(v));
}

} // namespace

TEST_F(ConvertCurrencyTest, SingleAndCrossRatesAndTheYearRule)
{
    const QString pte = QStringLiteral("PTE"), usd = QStringLiteral("USD");
    // Each case converts 1000, and years compare with 2001 as strings. A later year uses the
    // code's valor1 alone, dividing for - and multiplying for +, so 1000 / 200.482 is about 4.99.
    // 2001 and earlier use valor with a cross step. For -, 1000 / 1.1 is rounded to a float near
    // 909.09, and times 999 gives about 908,182. For +, it is 1000 / 999 times 1.1. A code with no
    // row counts as rate 1.
    struct Case
    {
        const char *what;
        QString code, op, cross, year;
        rt::Currency expected;
    } const cases[] = {
        {"later era, one rate from valor1", pte, "-", usd, "2002", cur(1000 / single(200.482))},
        {"later era multiplies", pte, "+", usd, "2002", cur(1000 * single(200.482))},
        {"999 sorts after 2001", pte, "-", usd, "999", cur(1000 / single(200.482))},
        {"10000 sorts before 2001: cross rate in valor", pte, "-", usd, "10000",
         cur(single(1000 / single(1.1)) * single(999))},
        {"cross rate -: by the cross rate, then times the code's", pte, "-", usd, "2001",
         cur(single(1000 / single(1.1)) * single(999))},
        {"cross rate +: by the code's rate, then times the cross rate", pte, "+", usd, "2001",
         cur(single(1000 / single(999)) * single(1.1))},
        {"- with the cross code in other case: one rate", usd, "-", "usd", "2001",
         cur(1000 / single(1.1))},
        {"+ compares the codes exactly: cross rate ('usd' has no row)", usd, "+", "usd", "2001",
         cur(single(1000 / single(1.1)) * 1.0)},
        {"+ with the cross code itself: one rate", usd, "+", usd, "2001", cur(1000 * single(1.1))},
        {"a code without a rate passes unchanged", "CHF", "-", "CHF", "2001", cur(1000)},
        {"the home code in other case and blanks: no lookup", " eur ", "-", usd, "2001", cur(1000)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(convert(1000, c.code, c.op, c.cross, c.year).raw(), c.expected.raw()) << c.what;
    }
    // Successful conversions, and codes with no rate, write no log line and show no box.
    EXPECT_TRUE(notifier.log.isEmpty());
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(ConvertCurrencyTest, BlankArgumentsTakeTheProgramDefaults)
{
    ProgramGlobals &g = globals();
    g.MoedaSecundaria = QStringLiteral("USD");
    g.MoedaPadrao = QStringLiteral("PTE");
    QString year;
    // The blank home and cross codes take MoedaPadrao and MoedaSecundaria. The code pte then
    // matches the home code PTE ignoring case, so 1000 comes back unchanged.
    EXPECT_EQ(ConvertCurrency(cur(1000), QStringLiteral("pte"), QStringLiteral("-"), QString(),
                              QStringLiteral(" "), year),
              cur(1000));
    EXPECT_TRUE(year.isEmpty()); // a blank year with no default stays blank: earlier era
    // Home defaults to PTE and cross to USD. EUR has no row, so 1000 / 1.1 is multiplied by 1.
    EXPECT_EQ(ConvertCurrency(cur(1000), QStringLiteral("EUR"), QStringLiteral("-"),
                              QStringLiteral(" "), QString(), year),
              cur(single(1000 / single(1.1)) * 1.0));
    g.AnoCambios = QStringLiteral("2005");
    // With AnoCambios set, the blank year takes 2005, which is a later year. The + then multiplies
    // by USD's valor1: 1000 * 0.9 = 900.
    EXPECT_EQ(ConvertCurrency(cur(1000), QStringLiteral("USD"), QStringLiteral("+"), QString(),
                              QString(), year),
              cur(1000 * single(0.9)));
    EXPECT_EQ(year, QStringLiteral("2005"));
}

TEST_F(ConvertCurrencyTest, FailuresGiveZeroAndALogLine)
{
    struct Case
    {
        const char *what;
        QString code, op, year;
    } const cases[] = {
        {"an operation other than - and +", "PTE", "*", "2002"},
        {"a Null rate", "NUL", "-", "2002"},
        {"a zero rate that divides", "ZER", "-", "2002"},
        {"a zero rate in the cross step", "ZER", "+", "2001"},
    };
    for (const Case &c : cases) {
        notifier.log.clear();
        // Each failure returns zero and writes exactly one log line. ZER with + fails in the cross
        // step, where 1000 is divided by its zero rate.
        EXPECT_EQ(convert(1000, c.code, c.op, QStringLiteral("USD"), c.year).raw(), 0) << c.what;
        EXPECT_EQ(notifier.log.size(), 1) << c.what;
    }
    // A table that cannot be read.
    site.exec(QStringLiteral("drop table cambios"));
    notifier.log.clear();
    EXPECT_EQ(convert(1000, QStringLiteral("PTE"), QStringLiteral("-"), QStringLiteral("USD"),
                      QStringLiteral("2002"))
                  .raw(),
              0);
    ASSERT_EQ(notifier.log.size(), 1);
    // A failed read is logged under the function's name and shows no box.
    EXPECT_TRUE(notifier.log[0].startsWith(QStringLiteral("ConvertCurrency: ")))
        << notifier.log[0].toStdString();
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(ConvertCurrencyTest, TheCodeIsBoundNotPasted)
{
    // Pasted into the text this would match the first row of the table.
    EXPECT_EQ(convert(1000, QStringLiteral("x' or '1'='1"), QStringLiteral("-"),
                      QStringLiteral("x' or '1'='1"), QStringLiteral("2002")),
              cur(1000));

    // A scripted database answers the lookup statement with the same PTE row, rates 2 and 4,
    // whatever code is bound.
    auto db = std::make_shared<ScriptedDatabase>();
    ScriptedDatabase::registerDatabase(QStringLiteral("cambios"), db);
    globals().SqlServer = QStringLiteral("scripted:cambios");
    db->on(QStringLiteral("select * from cambios where codigo=?"),
           ScriptedDatabase::rows({"codigo", "valor", "valor1"}, {{"PTE", 2.0, 4.0}}));
    // In 2001, + divides by the code's rate and multiplies by the cross rate: 1000 / 2 * 2 = 1000.
    EXPECT_EQ(convert(1000, QStringLiteral("PTE"), QStringLiteral("+"), QStringLiteral("USD"),
                      QStringLiteral("2001")),
              cur(1000 / 2.0 * 2.0));
    // The same parameterized statement runs twice, with the cross code USD bound first and the
    // code PTE second.
    EXPECT_EQ(db->statements(),
              (QStringList {"select * from cambios where codigo=?",
                            "select * from cambios where codigo=?"}));
    EXPECT_EQ(db->boundValues()[0][0].value.toString(), QStringLiteral("USD"));
    EXPECT_EQ(db->boundValues()[1][0].value.toString(), QStringLiteral("PTE"));
    ScriptedDatabase::unregisterDatabase(QStringLiteral("cambios"));
}

TEST_F(ConvertCurrencyTest, ADatabaseThatDoesNotOpenIsShown)
{
    // The main database is looked for under a folder that does not exist, so it cannot open.
    globals().AppPath = site.folder() + QStringLiteral("/missing");
    prompt.answers = {1}; // go on trying
    EXPECT_EQ(convert(1000, QStringLiteral("PTE"), QStringLiteral("-"), QStringLiteral("USD"),
                      QStringLiteral("2002"))
                  .raw(),
              0);
    EXPECT_EQ(prompt.questions.size(), 1);
    ASSERT_EQ(notifier.boxes.size(), 1);
    // The critical box shows the last error number and its text, joined by a carriage return. The
    // failed conversion still logs one line and returns zero.
    EXPECT_EQ(notifier.boxes[0].text,
              QString::number(globals().UltimoErroNumero) + QLatin1Char('\r')
                  + globals().UltimoErroTexto);
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
    EXPECT_EQ(notifier.log.size(), 1);
}
