// Character scrambling and its binary-digit helpers.
#include "support/ErrorOf.h"
#include "support/program/ProgramState.h"

#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"

using namespace util;

namespace {

// The utility object is reached through globals(), so each test relies on ProgramStateTest having
// set it up.
class EDivScramble : public testing_support::ProgramStateTest
{
protected:
    EDiv &e() { return *globals().GlobalEDiv; }
};

} // namespace

// All 256 code-page 1252 characters go through Encrypt. The expected byte takes 255 minus the code
// and swaps its two hex digits. For 'a' (97): 255 − 97 = 158 = 0x9E, which becomes 0xE9, 'é'.
// Because this map undoes itself, both Decrypt and a second Encrypt must return the input.
TEST_F(EDivScramble, EveryCodeComesBackAndTheSwapIsTheOneOfTheTable)
{
    QString all;
    for (int code = 0; code < 256; ++code)
        all += rt::cp1252Char(static_cast<unsigned char>(code));
    const QString scrambled = e().Encrypt(all);
    ASSERT_EQ(scrambled.size(), 256);
    for (int code = 0; code < 256; ++code) {
        const int expected = ((255 - code) % 16) * 16 + (255 - code) / 16;
        EXPECT_EQ(rt::cp1252Byte(scrambled[code]), expected) << code;
    }
    EXPECT_EQ(e().Decrypt(scrambled), all);
    EXPECT_EQ(e().Encrypt(scrambled), all);
}

TEST_F(EDivScramble, KnownTexts)
{
    EXPECT_EQ(e().Encrypt(QStringLiteral("abc")), QStringLiteral("éÙÉ"));
    EXPECT_EQ(e().Decrypt(QStringLiteral("éÙÉ")), QStringLiteral("abc"));
    EXPECT_EQ(e().Encrypt(QString()), QString());
    EXPECT_EQ(e().Encrypt(QString(QChar(0))), QString(QChar(0xFF)));
    EXPECT_EQ(e().Encrypt(QString(QChar(0xFF))), QString(QChar(0)));
    // Space is 32: 255 − 32 = 223 = 0xDF, which swaps to 0xFD = 253.
    EXPECT_EQ(rt::cp1252Byte(e().Encrypt(QStringLiteral(" "))[0]), 253);
    // "€" is a byte of the code page (128); a character outside it reads as "?".
    EXPECT_EQ(e().Decrypt(e().Encrypt(QStringLiteral("€"))), QStringLiteral("€"));
    EXPECT_EQ(e().Encrypt(QStringLiteral("Ω")), e().Encrypt(QStringLiteral("?")));
}

TEST_F(EDivScramble, BinaryDigitHelpers)
{
    // DecToBin takes its argument by reference and leaves 300 at 0 after writing nine digits. A
    // negative input gives eight zeros and is left as it was. Results shorter than eight digits
    // are padded to eight, as 1 shows.
    std::int16_t n = 300;
    EXPECT_EQ(e().DecToBin(n), QStringLiteral("100101100"));
    EXPECT_EQ(n, 0);
    std::int16_t negative = -5;
    EXPECT_EQ(e().DecToBin(negative), QStringLiteral("00000000"));
    EXPECT_EQ(negative, -5);
    std::int16_t one = 1;
    EXPECT_EQ(e().DecToBin(one), QStringLiteral("00000001"));

    const QChar zero(0); // what a first character that is no digit repeats
    // On eight digits InverteBin gives the same byte map as Encrypt: "01100001" (97) becomes
    // "11101001" (233), matching 'a' to 'é'. "00001111" maps to itself.
    const std::pair<QString, QString> inversions[] = {
        {"00001111", "00001111"},
        {"01100001", "11101001"},
        {"1010", "0101"}, // shorter than eight: the inverted digits alone
        {"1x0x", "0011"}, // no digit: the output before it again
        {"x1", QString(zero) + QLatin1Char('0')},
        {"", ""},
    };
    for (const auto &[in, out] : inversions)
        EXPECT_EQ(e().InverteBin(in), out) << in.toStdString();

    // Sixteen digits fill a 16-bit integer. "0111111111111111" is the largest, 32767. A leading 1
    // raises ErrOverflow instead of wrapping to a negative number. Characters that are not digits
    // still count as positions: "2X1" gives 1.
    EXPECT_EQ(e().BinToDec(QStringLiteral("0000000011111111")), 255);
    EXPECT_EQ(e().BinToDec(QStringLiteral("2X1")), 1);
    EXPECT_EQ(e().BinToDec(QStringLiteral("0111111111111111")), 32767);
    EXPECT_EQ(testing_support::errorOf([&] {
                  e().BinToDec(QStringLiteral("1000000000000000"));
              }).number(),
              rt::ErrOverflow);
}
