// Amounts in words.
#include "support/program/ProgramFixture.h"

using namespace util;

namespace {

class EDivWords : public ProgramFixture
{
protected:
    // Names that show where each one lands.
    QString words(const rt::Variant &amount, const QString &sexo = QStringLiteral("M"))
    {
        // The currency code is left empty, and US, UP, SS and SP fill the singular unit, plural
        // unit, singular subunit and plural subunit names: 1 takes US and 0.01 takes SS.
        return e().Extenso(amount, QString(), sexo, QStringLiteral("US"), QStringLiteral("UP"),
                           QStringLiteral("SS"), QStringLiteral("SP"));
    }
};

// Scales the decimal text by 10000 into the raw Currency value and adds 0.5 before truncating, so
// a product such as 0.01 times 10000 that lands just below 100 still becomes raw 100.
rt::Variant amount(const char *text)
{
    return rt::Variant(rt::Currency::fromRaw(qint64(QByteArray(text).toDouble() * 10000 + 0.5)));
}

} // namespace

TEST_F(EDivWords, TheTableOfAmounts)
{
    // An empty sexo gives the feminine forms (Uma, Duas); zero takes the plural name; Mil with
    // nothing after it leaves two blanks before the unit; and a round number of millions puts De
    // before the unit.
    struct Case
    {
        const char *amount;
        const char *sexo;
        const char *words;
    } const cases[] = {
        {"0", "M", "Zero UP"},
        {"0.50", "M", "Cinquenta SP"},
        {"0.01", "M", "Um SS"},
        {"1", "M", "Um US"},
        {"1", "", "Uma US"},
        {"2", "", "Duas UP"},
        {"10", "M", "Dez UP"},
        {"12", "M", "Doze UP"},
        {"16", "M", "Dezasseis UP"},
        {"20", "M", "Vinte UP"},
        {"21", "M", "Vinte e Um UP"},
        {"15.01", "M", "Quinze UP e Um SS"},
        {"100", "M", "Cem UP"},
        {"101", "M", "Cento e Um UP"},
        {"1000", "M", "Mil  UP"},
        {"1001", "M", "Mil Um UP"},
        {"1100", "M", "Mil e Cem UP"},
        {"1234.56", "M", "Mil Duzentos e Trinta e Quatro UP e Cinquenta e Seis SP"},
        {"101000", "M", "Cento e Um Mil  UP"},
        {"1000000", "M", "Um Milhão De UP"},
        {"2000000", "M", "Dois Milhões De UP"},
        {"1500000", "M", "Um Milhão Quinhentos Mil  UP"},
        {"1001001", "M", "Um Milhão Mil Um UP"},
        {"2000000", "", "Duas Milhões De UP"},
        // Beyond the table: the widest amount, teens of millions, ten cents.
        {"999999999.99", "M",
         "Novecentos e Noventa e Nove Milhões Novecentos e Noventa e Nove Mil Novecentos e "
         "Noventa e Nove UP e Noventa e Nove SP"},
        {"11000000", "M", "Onze Milhões De UP"},
        {"3.10", "M", "Três UP e Dez SP"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(words(amount(c.amount), QString::fromUtf8(c.sexo)), QString::fromUtf8(c.words))
            << c.amount << " " << c.sexo;
    }
}

TEST_F(EDivWords, NamesComeFromTheArgumentsOrTheCurrencyTable)
{
    // EUR appears twice, and the expected "Euro" shows that the first matching row supplies the
    // names.
    globals().TabelaMoedas = {
        {"USD", "", "Dólar", "Dólares", "Cêntimo", "Cêntimos"},
        {"EUR", "", "Euro", "Euros", "Cêntimo", "Cêntimos"},
        {"EUR", "", "Segundo", "Segundos", "x", "y"},
    };
    // The cheque's call: no names at all and no default currency.
    EXPECT_EQ(e().Extenso(amount("1234.56"), QString(), QStringLiteral("M")),
              QStringLiteral("Mil Duzentos e Trinta e Quatro  e Cinquenta e Seis "));
    // With a default currency set, the empty code takes its names, singular for the 1 and the 1
    // cent of 1.01.
    globals().MoedaPadrao = QStringLiteral("EUR");
    EXPECT_EQ(e().Extenso(amount("1.01"), QString(), QStringLiteral("M")),
              QStringLiteral("Um Euro e Um Cêntimo"));
    // Given names win, blanks around them go, and only the missing ones are looked up.
    EXPECT_EQ(e().Extenso(amount("2.02"), QStringLiteral("USD"), QStringLiteral("M"), QString(),
                          QStringLiteral("  Pesos ")),
              QStringLiteral("Dois Pesos e Dois Cêntimos"));
    // An unknown code with no names given leaves the unit blank after Zero.
    EXPECT_EQ(e().Extenso(amount("0"), QStringLiteral("XYZ"), QStringLiteral("M")),
              QStringLiteral("Zero "));
}

TEST_F(EDivWords, AmountsWithoutWordsGiveNoText)
{
    // A billion is past the widest amount and gives no text, as do negative amounts and text that
    // is not a number; numeric text is converted first.
    EXPECT_EQ(words(amount("1000000000")), QString());
    EXPECT_EQ(words(rt::Variant(rt::Currency::fromRaw(-10000))), QString());
    EXPECT_EQ(words(rt::Variant(999999999.999)), QString()); // rounds to 10^9
    EXPECT_EQ(words(rt::Variant(QStringLiteral("abc"))), QString());
    EXPECT_EQ(words(rt::Variant(QStringLiteral("12"))), QStringLiteral("Doze UP"));
}
