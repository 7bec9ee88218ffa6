#include "CipherTestHelpers.h"
#include "ciphers/CipherHexText.h"
#include "ciphers/clsCrypBlowfish.h"
#include "ciphers/clsCrypDES.h"
#include "ciphers/clsCrypGost.h"
#include "ciphers/clsCrypSkipjack.h"
#include "ciphers/clsCrypTEA.h"
#include "ciphers/clsCrypTwofish.h"

#include <gtest/gtest.h>

#include <regex>

using namespace ciphers;

using namespace cipher_test;

// The envelope rules hold alike for every cipher that uses it, by its block size B.
template<class Cipher> class EnvelopeTest : public ::testing::Test
{
protected:
    static constexpr std::size_t B = Cipher::kBlockSize;
    EnvelopeTest() { cipher.setRandomSource(fixedRandom(0x01020304u, 0x7FFFFFFFu)); }
    Cipher cipher;
};
using EnvelopeCiphers = ::testing::Types<clsCrypBlowfish, clsCrypGost, clsCrypDES, clsCrypSkipjack,
                                         clsCrypTEA, clsCrypTwofish>;
TYPED_TEST_SUITE(EnvelopeTest, EnvelopeCiphers);

TYPED_TEST(EnvelopeTest, SizesAndRoundTrips)
{
    struct Row
    {
        std::size_t n, envelope;
    };
    const std::vector<Row> rows = TestFixture::B == 8
        ? std::vector<Row> {{0, 16},  {1, 16},  {4, 16},  {5, 24},    {12, 24},
                            {13, 32}, {20, 32}, {21, 40}, {256, 272}, {1000, 1016}}
        : std::vector<Row> {{0, 16}, {4, 16}, {5, 32}, {20, 32}, {21, 48}, {1000, 1024}};
    const std::regex upperHex("[0-9A-F]*");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.n);
        const std::string text = rampText(row.n, 0x80); // bytes 0x80-0xFF included
        const std::string hex = this->cipher.EncryptString(text, "key", true);
        EXPECT_EQ(hex.size(), 2 * row.envelope);
        EXPECT_TRUE(std::regex_match(hex, upperHex));
        EXPECT_EQ(this->cipher.EncryptString(text, "key").size(), row.envelope);
        std::string in = hex;
        EXPECT_EQ(this->cipher.DecryptString(in, "key", true), text);
    }
}

TYPED_TEST(EnvelopeTest, LayoutUnderTheChaining)
{
    Bytes sealed = bytesOf("Hello");
    this->cipher.EncryptByte(sealed, "layout key");
    const Bytes plain = chainDecipher(this->cipher, sealed);
    const std::size_t total = TestFixture::B == 8 ? 24 : 32;
    const Bytes expected = plainEnvelope(0x01020304u, 0x7FFFFFFFu, 5, bytesOf("Hello"), total);
    EXPECT_EQ(plain, expected);
}

TYPED_TEST(EnvelopeTest, RandomBlockMakesEqualTextsDiffer)
{
    const std::string a = this->cipher.EncryptString("same text", "k", true);
    this->cipher.setRandomSource(fixedRandom(5, 6));
    std::string b = this->cipher.EncryptString("same text", "k", true);
    EXPECT_NE(a, b);
    std::string a2 = a;
    EXPECT_EQ(this->cipher.DecryptString(a2, "k", true), "same text");
    EXPECT_EQ(this->cipher.DecryptString(b, "k", true), "same text");
}

TYPED_TEST(EnvelopeTest, SizeDescriptorRange)
{
    this->cipher.setKey("size key");
    // A three-block envelope holds 5 to 12 data bytes (B = 8) or 21 to 36 (B = 16).
    constexpr std::int32_t total = 3 * TestFixture::B;
    constexpr std::int32_t least = TestFixture::B == 8 ? 5 : 21;
    constexpr std::int32_t most = TestFixture::B == 8 ? 12 : 36;
    struct Row
    {
        std::int32_t n;
        bool accepted;
    };
    const Row rows[] = {{least - 1, false},  {least, true},     {most, true},
                        {most + 1, false},   {-1, false},       {total, false},
                        {0x7FFFFFFF, false}, {INT32_MIN, false}};
    const Bytes data = bytesOf(rampText(most, 9));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.n);
        const Bytes plain = plainEnvelope(1, 2, row.n, data, total);
        Bytes bytes = chainEncipher(this->cipher, plain);
        EXPECT_EQ(this->cipher.DecryptByte(bytes), row.accepted);
        if (row.accepted)
            EXPECT_EQ(bytes, Bytes(data.begin(), data.begin() + row.n));
        else
            EXPECT_EQ(bytes, plain); // deciphered, kept at full length
    }
}

// Deciphering may take several blocks at once: every block count, around and past any
// such group, gives what the block routine gives block by block. The length field is made
// to fail the check, so the whole deciphered buffer stays to be compared.
TYPED_TEST(EnvelopeTest, EveryBlockCountDeciphersAsBlockByBlock)
{
    this->cipher.setKey("lanes key");
    std::mt19937 rng(11);
    for (std::size_t blocks = 1; blocks <= 27; ++blocks) {
        SCOPED_TRACE(blocks);
        Bytes plain = randomBytes(rng, blocks * TestFixture::B);
        std::fill(plain.begin() + 8, plain.begin() + 12, 0xFF); // n = -1
        Bytes bytes = chainEncipher(this->cipher, plain);
        EXPECT_FALSE(this->cipher.DecryptByte(bytes));
        EXPECT_EQ(bytes, plain);
    }
}

// A crafted 16-byte text whose length field reads -1 to -3 passes the distance check
// (16 - n is 17 to 19, below 12 + B); it is still no envelope, and must fail like any other.
TYPED_TEST(EnvelopeTest, NegativeSizeDescriptorIsAFailedCheck)
{
    this->cipher.setKey("size key");
    for (const std::int32_t n : {-1, -2, -3}) {
        SCOPED_TRACE(n);
        const Bytes plain = plainEnvelope(1, 2, n, {}, 16);
        Bytes bytes = chainEncipher(this->cipher, plain);
        const std::string crafted(bytes.begin(), bytes.end());
        EXPECT_FALSE(this->cipher.DecryptByte(bytes));
        EXPECT_EQ(bytes, plain);
        std::string hex = CipherHexText::HexEncodeString(crafted);
        EXPECT_EQ(this->cipher.DecryptString(hex, "", true),
                  std::string(plain.begin(), plain.end()));
    }
}

TYPED_TEST(EnvelopeTest, ShortAndRaggedInputStaysInsideTheBuffer)
{
    this->cipher.setKey("k");
    Bytes sealed = bytesOf("abc");
    this->cipher.EncryptByte(sealed);
    const Bytes plain = chainDecipher(this->cipher, sealed);

    // A trailing partial block is left as it was; the whole blocks are deciphered.
    Bytes ragged = sealed;
    ragged.push_back(0xEE);
    EXPECT_FALSE(this->cipher.DecryptByte(ragged));
    Bytes expected = plain;
    expected.push_back(0xEE);
    EXPECT_EQ(ragged, expected);

    // Fewer than 12 bytes: any whole block is deciphered, then it stops.
    Bytes shortOne(sealed.begin(), sealed.begin() + 10);
    EXPECT_FALSE(this->cipher.DecryptByte(shortOne));
    const std::size_t whole = 10 / TestFixture::B * TestFixture::B;
    Bytes expectedShort(plain.begin(), plain.begin() + whole);
    expectedShort.insert(expectedShort.end(), sealed.begin() + whole, sealed.begin() + 10);
    EXPECT_EQ(shortOne, expectedShort);

    Bytes empty;
    EXPECT_FALSE(this->cipher.DecryptByte(empty));
    EXPECT_TRUE(empty.empty());

    // The string members return what is left, as text.
    std::string text(ragged.begin(), ragged.end());
    std::string raw(sealed.begin(), sealed.end());
    raw.push_back('\xEE');
    EXPECT_EQ(this->cipher.DecryptString(raw), text);
}

TYPED_TEST(EnvelopeTest, WrongKeyGivesFullLengthGarbage)
{
    std::string sealed = this->cipher.EncryptString("secret message", "right key", true);
    const std::size_t total = sealed.size() / 2;
    const std::string garbage = this->cipher.DecryptString(sealed, "wrong key", true);
    EXPECT_EQ(garbage.size(), total);
    EXPECT_EQ(garbage.find("secret"), std::string::npos);
}

TYPED_TEST(EnvelopeTest, HexTextIsReadLeniently)
{
    const std::string hex = this->cipher.EncryptString(rampText(40), "k", true);
    std::string lower = hex;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string upper = hex;
    EXPECT_EQ(this->cipher.DecryptString(lower, "k", true),
              this->cipher.DecryptString(upper, "k", true));
    // The caller's variable holds the decoded bytes afterwards.
    EXPECT_EQ(lower, CipherHexText::HexDecodeString(hex));
    EXPECT_EQ(lower.size(), hex.size() / 2);
}

TYPED_TEST(EnvelopeTest, ProgressIsReportedAboutOncePerPercent)
{
    std::vector<std::int32_t> seen;
    this->cipher.setProgressHandler([&](std::int32_t &p) { seen.push_back(p); });
    this->cipher.EncryptString("", "k");
    EXPECT_EQ(seen,
              TestFixture::B == 8 ? (std::vector<std::int32_t> {0, 50, 100})
                                  : (std::vector<std::int32_t> {0, 100}));

    for (const bool encipherIt : {true, false}) {
        seen.clear();
        Bytes big = bytesOf(rampText(8000));
        this->cipher.EncryptByte(big);
        if (!encipherIt) {
            seen.clear();
            EXPECT_TRUE(this->cipher.DecryptByte(big));
        }
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), 0);
        EXPECT_EQ(seen.back(), 100);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_GE(seen.size(), 95u);
        EXPECT_LE(seen.size(), 101u);
    }

    // A failed decipherment ends without the final 100.
    seen.clear();
    Bytes bad(3 * TestFixture::B, 0);
    EXPECT_FALSE(this->cipher.DecryptByte(bad));
    EXPECT_EQ(seen, (std::vector<std::int32_t> {0, 33, 66}));
}

TYPED_TEST(EnvelopeTest, EmptyTextDeciphersToEmptyWithoutKeying)
{
    std::string empty;
    EXPECT_EQ(this->cipher.DecryptString(empty, "some key", true), "");
    // Not keyed: an empty key is still accepted, as on a new object.
    EXPECT_NO_THROW(this->cipher.setKey(""));
}

TEST(CipherHexText, EncodeAndDecodeRules)
{
    EXPECT_EQ(CipherHexText::HexEncodeString(std::string("\x00\x0F\xA0\xFF\x7F", 5)), "000FA0FF7F");
    struct Row
    {
        const char *hex;
        std::string bytes;
    };
    const Row rows[] = {
        {"", ""},
        {"000fA0Ff", std::string("\x00\x0F\xA0\xFF", 4)},
        {"ABC", "\xAB\x0C"}, // an odd last digit is a byte of its own
        {"G1", std::string(1, '\0')}, // no leading digit gives 0
        {"1G", "\x01"}, // read up to the first non-digit
        {" 1", std::string(1, '\0')},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.hex);
        EXPECT_EQ(CipherHexText::HexDecodeString(row.hex), row.bytes);
    }
}
