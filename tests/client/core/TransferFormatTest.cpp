/*
 * Tests how transfer file names and transfer headers are built and read. Names are built from
 * sender, receiver, type and number fields, then read back by fixed position. A request's number
 * is its taxpayer number followed by three digits taken from a random value. The header is a
 * pipe-separated line written before the content, and a header decides whether a package is valid
 * for a polled code or taxpayer. The first fixture keeps the program state that ProgramStateTest
 * sets up. WithoutProgramObject clears the program globals, so names, headers and today's date are
 * checked with no utility object; its last two tests compare results with a locally built
 * util::EDiv. Random values and the clock are injected by scoped objects that last for their
 * block.
 */
#include "client/core/CycleText.h"
#include "client/core/TransferFileName.h"
#include "client/core/TransferTipo.h"
#include "client/transfer/TransferHeader.h"
#include "runtime/Format.h"
#include "runtime/Regional.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"
#include "support/TestDoubles.h"
#include "support/program/ProgramState.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <gtest/gtest.h>
#include <optional>

using namespace dravik;

namespace {

using TransferFormat = testing_support::ProgramStateTest;

// Layout traced: "E"+"0012", "R"+"0034", "T"+"0101", "N"+"42" padded to "000000000042", then
// ".plw". That is 5+5+5+13+4 = 32 characters. For type 0101 the taxpayer number "123456789" plays
// no part.
TEST_F(TransferFormat, DocumentNamesPadTheRowNumberToTwelveDigits)
{
    // The fifth argument is the taxpayer number, which only request types use.
    const TransferFileName n = TransferFileName::Build("0012", "0034", "0101", "42", "123456789");
    EXPECT_EQ(n.Name(), "E0012R0034T0101N000000000042.plw");
    EXPECT_EQ(n.Name().size(), 32);
    // BaseName is the 28 characters before ".plw", and TextFileName swaps the extension for
    // ".txt".
    EXPECT_EQ(n.BaseName(), "E0012R0034T0101N000000000042");
    EXPECT_EQ(n.TextFileName(), "E0012R0034T0101N000000000042.txt");

    // Padding never cuts: a longer number makes a longer name.
    EXPECT_EQ(TransferFileName::Build("0012", "0034", "0101", "1234567890123", "").Name(),
              "E0012R0034T0101N1234567890123.plw");
}

// For type 9000 the row number "42" is ignored. The number is the taxpayer number followed by the
// three digits drawn from the random source.
TEST_F(TransferFormat, RequestNumbersAreTheTaxpayerNumberAndThreeRandomDigits)
{
    // 0x80000000 yields the digits "005", as the next test's table shows.
    testing_support::SequenceRandom random({0x80000000u, 0x80000000u});
    const rt::ScopedRandom scoped(&random);
    const TransferFileName nine =
        TransferFileName::Build(TransferTipo::CodigoSistema, TransferTipo::CodigoSistema,
                                TransferTipo::Pedido, "42", "501234567");
    // "501234567"+"005" is already twelve digits, so no padding is added.
    EXPECT_EQ(nine.Name(), "E0000R0000T9000N501234567005.plw");
    EXPECT_EQ(nine.Numero(), "501234567005");
    // Seven digits get two zeros in front; an empty taxpayer number is all zeros.
    EXPECT_EQ(TransferFileName::MakeNumber("9000", "42", "5012345"), "005012345005");
    EXPECT_EQ(TransferFileName::MakeNumber("9000", "42", ""), "000000000005");
}

TEST_F(TransferFormat, RandomDigitsComeFromTheTextOfANumberBetweenZeroAndOne)
{
    struct Case
    {
        std::uint32_t next32;
        const char *digits;
    };
    // The expected digits are the last three characters of the random value's text, padded in
    // front with zeros to three.
    const Case cases[] = {
        {0x00000000u, "000"}, // "0"
        {0x80000000u, "005"}, // "0.5": fewer than three digits are padded in front
        {0x20000000u, "125"}, // "0.125"
        {0xB504F300u, "068"}, // "0.7071068": the last three are used
        {0x00000100u, "408"}, // "5.960464E-08": the exponent's digits count too
    };
    // Each case installs its own SequenceRandom and scope, so every case draws from its own single
    // value.
    for (const Case &c : cases) {
        testing_support::SequenceRandom random({c.next32});
        const rt::ScopedRandom scoped(&random);
        // The value is streamed in hex on failure, so a failing case can be told apart.
        EXPECT_EQ(TransferFileName::RandomDigits(), c.digits) << std::hex << c.next32;
    }
}

// With 0-based indexes, fields sit at fixed positions: Emissor 1–4, Receptor 6–9, Tipo 11–14 and
// Numero 16–27. The letters and extension are never checked by these readers here.
TEST_F(TransferFormat, ReadersTakeTheFieldsByPosition)
{
    const TransferFileName n("E0012R0034T9902N501234567123.plw");
    EXPECT_EQ(n.Emissor(), "0012");
    EXPECT_EQ(n.Receptor(), "0034");
    EXPECT_EQ(n.Tipo(), "9902");
    EXPECT_EQ(n.Numero(), "501234567123");
    EXPECT_EQ(n.BaseName(), "E0012R0034T9902N501234567123");
    // Per these checks, IsSystemType accepts "9902" and rejects "0101".
    EXPECT_TRUE(TransferTipo::IsSystemType(n.Tipo()));
    EXPECT_FALSE(TransferTipo::IsSystemType("0101"));
}

// The number's SubString keeps the column and separator as given, "%" included.
TEST_F(TransferFormat, TheNumberInSqlKeepsItsColumnWhole)
{
    // Position 17 with length 12 in SQL's 1-based SubString is the Numero field at 0-based index
    // 16.
    EXPECT_EQ(TransferFileName::NumberInSql("EnviadaNomeFicheiro"),
              "SubString(EnviadaNomeFicheiro,17,12)");
    // The second argument is written after the column's comma. With the default nothing is
    // inserted.
    EXPECT_EQ(TransferFileName::NumberInSql("[Nome%3%4]", " "), "SubString([Nome%3%4], 17,12)");
}

TEST_F(TransferFormat, TheSenderWritesFourHeaderFieldsBeforeTheContent)
{
    // Field 0 is the content's first four characters. Then come the taxpayer number, a literal "0"
    // and the module, joined by "|" and ended by CRLF. The content follows unchanged.
    EXPECT_EQ(TransferHeader::Text("0012Factura 1", "501234567", "7"),
              "0012|501234567|0|7\r\n0012Factura 1");
    // Content shorter than four characters is all of field 0.
    EXPECT_EQ(TransferHeader::Text("ab", "", ""), "ab||0|\r\nab");
}

TEST_F(TransferFormat, TheReaderDropsEmptyFieldsSoLaterOnesMoveUp)
{
    struct Case
    {
        const char *text;
        const char *codigo;
        const char *contribuinte;
        int flag;
        int modulo;
        const char *body;
    };
    // Traced: "0012||0|1" splits to "0012", "0", "1". The taxpayer becomes "0", the flag 1, and
    // the module falls back to 1. With two fields the flag is 0 and the module 1. With three
    // fields only the module takes its default.
    const Case cases[] = {
        {"0012|501234567|0|7\r\n0012Factura\r\nlinha", "0012", "501234567", 0, 7,
         "0012Factura\r\nlinha"},
        {"0012||0|1\r\nx", "0012", "0", 1, 1, "x"}, // empty Contribuinte: the flag's "0" moves up
        {"0012|501234567\r\n", "0012", "501234567", 0, 1, ""},
        {"0012|501234567|3\r\nx", "0012", "501234567", 3, 1, "x"},
    };
    for (const Case &c : cases) {
        const TransferHeader h = TransferHeader::Read(c.text);
        EXPECT_EQ(h.Codigo, c.codigo) << c.text;
        EXPECT_EQ(h.Contribuinte, c.contribuinte) << c.text;
        EXPECT_EQ(h.IntegracaoAutomatica, c.flag) << c.text;
        EXPECT_EQ(h.Modulo, c.modulo) << c.text;
        EXPECT_EQ(h.Body, c.body) << c.text;
    }
}

// No CRLF gives ErrInvalidCall. Fewer than two non-empty fields gives ErrSubscript. A module that
// is not a number gives ErrTypeMismatch.
TEST_F(TransferFormat, HeadersWithoutALineEndOrASecondFieldFail)
{
    const struct
    {
        const char *text;
        int error;
    } cases[] = {
        {"0012|501234567|0|1", rt::ErrInvalidCall}, {"", rt::ErrInvalidCall},
        {"0012|\r\nbody", rt::ErrSubscript},        {"||\r\nbody", rt::ErrSubscript},
        {"0012|5|0|abc\r\n", rt::ErrTypeMismatch},
    };
    for (const auto &c : cases) {
        try {
            TransferHeader::Read(c.text);
            // Read must throw; returning normally marks the case failed.
            ADD_FAILURE() << c.text;
        } catch (const rt::Error &e) {
            EXPECT_EQ(e.number(), c.error) << c.text;
        }
    }
}

// A header is accepted if its code is "0000", if its code equals the polled code, or if its
// taxpayer equals the polled taxpayer.
TEST_F(TransferFormat, APackageIsValidForTheSystemCodeThePolledCodeOrThePolledTaxpayer)
{
    const auto header = [](const char *codigo, const char *contribuinte) {
        TransferHeader h;
        h.Codigo = codigo;
        h.Contribuinte = contribuinte;
        return h;
    };
    EXPECT_TRUE(header("0000", "1").IsValidFor("0012", "501234567"));
    EXPECT_TRUE(header("0012", "1").IsValidFor("0012", "501234567"));
    EXPECT_TRUE(header("0099", "501234567").IsValidFor("0012", "501234567"));
    // Neither the code nor the taxpayer matches, and the code is not the system one.
    EXPECT_FALSE(header("0099", "1").IsValidFor("0012", "501234567"));
    // Exact comparisons: case and blanks count.
    EXPECT_FALSE(header("ab12", "1").IsValidFor("AB12", "x"));
    EXPECT_FALSE(header("0012 ", "1").IsValidFor("0012", "x"));
}

// The package workers build and read names and headers, and the cycles date what they store,
// on threads where the program-wide utility object is no one's to rely on: here there is none.
class WithoutProgramObject : public ::testing::Test
{
protected:
    // Clearing the globals leaves GlobalEDiv null before each test. The destructor restores
    // default regional settings and clears the globals again, so later tests start from defaults.
    WithoutProgramObject() { util::resetProgramGlobals(); }
    ~WithoutProgramObject() override
    {
        rt::setRegional(rt::Regional());
        util::resetProgramGlobals();
    }
};

TEST_F(WithoutProgramObject, NamesHeadersAndTodayNeedNoProgramObject)
{
    // This guards the premise: if some earlier code left a utility object set, the rest proves
    // nothing.
    ASSERT_EQ(util::globals().GlobalEDiv, nullptr);
    // Fields lose their outer blanks and are padded, never cut.
    EXPECT_EQ(TransferFileName::Build("0012", "0034", "0101", " 42 ", "").Name(),
              "E0012R0034T0101N000000000042.plw");
    // A 13-digit number for a non-request type is kept whole.
    EXPECT_EQ(TransferFileName::MakeNumber("0101", "1234567890123", ""), "1234567890123");
    testing_support::SequenceRandom random({0x80000000u});
    const rt::ScopedRandom scopedRandom(&random);
    // "5012345" is padded to nine digits as "005012345", then "005" from 0x80000000 is appended.
    EXPECT_EQ(TransferFileName::Build("0000", "0000", "9000", "1", "5012345").Name(),
              "E0000R0000T9000N005012345005.plw");
    // Sent again under its earlier name, a request keeps it.
    EXPECT_EQ(TransferFileName::Build("0000", "0000", "9000", "1", "5012345",
                                      "E0000R0000T9000N005012345123.plw")
                  .Name(),
              "E0000R0000T9000N005012345123.plw");
    try {
        // 32768 characters is one past 32767, the largest signed 16-bit value, so the count
        // overflows.
        TransferFileName::MakeNumber("0101", QString(32768, u'1'), "");
        ADD_FAILURE() << "a number of more characters than a 16-bit count holds";
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), rt::ErrOverflow);
    }

    // The empty taxpayer piece is dropped, so "0" becomes the taxpayer, 7 the flag, and the module
    // keeps its default.
    const TransferHeader h = TransferHeader::Read("0012||0|7\r\ncorpo");
    EXPECT_EQ(h.Codigo, "0012");
    EXPECT_EQ(h.Contribuinte, "0");
    EXPECT_EQ(h.IntegracaoAutomatica, 7);
    EXPECT_EQ(h.Body, "corpo");

    // The clock is fixed one second before midnight. The text must still name 4 March, in
    // year-month-day order.
    testing_support::FixedClock clock(QDateTime(QDate(2027, 3, 4), QTime(23, 59, 59)));
    const rt::ScopedClock scopedClock(&clock);
    EXPECT_EQ(CycleText::Hoje(), "2027-03-04");
}

// Today's date text is what the utility object makes of today's short date, whatever order and
// separator the regional form has.
TEST_F(WithoutProgramObject, TodayIsWhatTheUtilityObjectMakesOfTheShortDate)
{
    testing_support::FixedClock clock(QDateTime(QDate(2027, 3, 4), QTime(9, 5)));
    const rt::ScopedClock scopedClock(&clock);
    // Each pair is a short-date format with its separator, covering day-first, month-first and
    // year-first orders.
    const std::pair<const char *, const char *> forms[] = {
        {"dd-MM-yyyy", "-"}, {"MM/dd/yyyy", "/"}, {"yyyy.MM.dd", "."}, {"dd/MM/yyyy", "/"}};
    for (const auto &[form, separator] : forms) {
        SCOPED_TRACE(form);
        rt::Regional regional;
        regional.shortDateFormat = form;
        regional.dateSeparator = separator;
        // The same form is given to both the runtime regional settings and the globals that the
        // oracle reads.
        rt::setRegional(regional);
        util::globals().RegionalFormatoData = form;
        util::globals().RegionalSepData = separator;
        // The oracle is built after the globals are set, so it reads this pass's form.
        const util::EDiv oracle;
        // The oracle turns the runtime's short-date text for the clock's date back into the stored
        // form.
        EXPECT_EQ(CycleText::Hoje(), oracle.pData(rt::shortDateText(clock.now().date())));
        EXPECT_EQ(CycleText::Hoje(), "2027-03-04");
    }
}

// The header splits as the utility object's FastStripString splits it: an empty piece gives
// its place to the next one, and a blank header has no field.
TEST_F(WithoutProgramObject, HeadersSplitAsTheUtilityObjectSplitsThem)
{
    const util::EDiv oracle;
    // These lines cover leading, trailing and doubled pipes, blank pieces, a lone pipe, blanks
    // only, a single field and extra fields.
    for (const char *line :
         {"0012|501234567|0|7", "0012||0|1", "||0012|5", "0012|5||", "|x", " |x", "0012| |5|2",
          "0012|5|", "|", "   ", "0012", "a||b||c|4", "0012|5|3|9|extra"}) {
        SCOPED_TRACE(line);
        QList<rt::Variant> pieces;
        oracle.FastStripString(line, "|", pieces);
        std::optional<TransferHeader> h;
        try {
            // CRLF and a body are added because Read needs a line end, and only the header line is
            // being compared.
            h = TransferHeader::Read(QString::fromLatin1(line) + "\r\ncorpo");
        } catch (const rt::Error &e) {
            // Read may fail only with ErrSubscript, and only when the oracle found fewer than two
            // pieces.
            EXPECT_EQ(e.number(), rt::ErrSubscript);
            EXPECT_LT(pieces.size(), 2);
            continue;
        }
        ASSERT_GE(pieces.size(), 2);
        EXPECT_EQ(h->Codigo, pieces.at(0).toString());
        EXPECT_EQ(h->Contribuinte, pieces.at(1).toString());
        // The flag is read through val then cint, and defaults to 0. The module is read as a
        // 32-bit integer and defaults to 1.
        EXPECT_EQ(h->IntegracaoAutomatica,
                  pieces.size() >= 3 ? rt::cint(rt::val(pieces.at(2).toString())) : 0);
        EXPECT_EQ(h->Modulo, pieces.size() >= 4 ? pieces.at(3).toInt32() : 1);
    }
}

} // namespace
