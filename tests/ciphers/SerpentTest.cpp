#include "CipherTestHelpers.h"
#include "ciphers/SerpentBlocks.h"
#include "ciphers/clsCrypSerpent.h"

#include <crypto++/serpent.h>
#include <gtest/gtest.h>

using namespace ciphers;

using namespace cipher_test;

namespace {

// The 4-byte groups of a key or block in reverse order, the bytes in each kept.
Bytes groupsReversed(const Bytes &b)
{
    Bytes out(b.size());
    const std::size_t groups = b.size() / 4;
    for (std::size_t g = 0; g < groups; ++g)
        std::copy_n(b.begin() + 4 * (groups - 1 - g), 4, out.begin() + 4 * g);
    return out;
}

// Crypto++'s Serpent (the usual little-endian order) over the text's blocks, each alone,
// under the key zero-filled to 32 bytes.
std::string cryptoppSerpent(const std::string &keyText, const std::string &text)
{
    Bytes key = bytesOf(keyText.substr(0, 32));
    key.resize(32, 0);
    const Bytes k = groupsReversed(key);
    CryptoPP::Serpent::Encryption e(k.data(), k.size());
    Bytes data = bytesOf(text);
    data.resize(std::max<std::size_t>(16, (data.size() + 15) / 16 * 16), 0);
    for (std::size_t at = 0; at < data.size(); at += 16) {
        Bytes block = groupsReversed(Bytes(data.begin() + at, data.begin() + at + 16));
        e.ProcessBlock(block.data());
        block = groupsReversed(block);
        std::copy(block.begin(), block.end(), data.begin() + at);
    }
    return std::string(data.begin(), data.end());
}

} // namespace

TEST(Serpent, AgreesWithCryptoppOverRandomKeysAndTexts)
{
    std::mt19937 rng(5);
    clsCrypSerpent s;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::string key = keyOf(randomBytes(rng, rng() % 40));
        const std::string text = keyOf(randomBytes(rng, rng() % 100));
        const std::string sealed = s.EncryptString(text, key);
        ASSERT_EQ(sealed, cryptoppSerpent(key, text));
        std::string in = sealed;
        std::string padded = text;
        padded.resize(sealed.size(), '\0');
        ASSERT_EQ(s.DecryptString(in, key), padded);
    }
}

// Every kernel this processor runs, wide or not, gives Crypto++'s bytes for any number of
// blocks: whole groups, a smaller group at the end, or both; in place or not.
TEST(Serpent, EveryKernelAgreesWithCryptopp)
{
    const auto kernels = SerpentBlocks::Available();
    EXPECT_NE(std::find(kernels.begin(), kernels.end(), SerpentBlocks::Chosen()), kernels.end());
    std::mt19937 rng(9);
    for (const auto kernel : kernels) {
        SCOPED_TRACE(static_cast<int>(kernel));
        for (std::size_t blocks = 0; blocks <= 40; ++blocks) {
            SCOPED_TRACE(blocks);
            const std::string key = keyOf(randomBytes(rng, 1 + rng() % 32));
            const std::string text = keyOf(randomBytes(rng, 16 * blocks));
            const auto keys = SerpentBlocks::Schedule(key);
            const Bytes plain = bytesOf(text);
            Bytes sealed(plain.size());
            SerpentBlocks::Encrypt(kernel, keys, plain.data(), sealed.data(), blocks);
            ASSERT_EQ(keyOf(sealed), blocks == 0 ? "" : cryptoppSerpent(key, text));
            Bytes back = sealed;
            SerpentBlocks::Decrypt(kernel, keys, back.data(), back.data(), blocks);
            ASSERT_EQ(back, plain);
        }
    }
}

TEST(Serpent, SizesPaddingAndBlocks)
{
    clsCrypSerpent s;
    EXPECT_EQ(s.EncryptString(std::string(16, 'a'), "k", true).size(), 32u);
    EXPECT_EQ(s.EncryptString(std::string(17, 'a'), "k", true).size(), 64u);
    std::string empty = s.EncryptString("", "k", true);
    EXPECT_EQ(empty.size(), 32u);
    EXPECT_EQ(s.DecryptString(empty, "k", true), std::string(16, '\0'));
    // The caller's text holds the decoded bytes afterwards.
    EXPECT_EQ(empty.size(), 16u);

    std::string three = s.EncryptString("abc", "k", true);
    EXPECT_EQ(s.DecryptString(three, "k", true), std::string("abc") + std::string(13, '\0'));

    // Equal blocks, equal cipher blocks.
    const std::string twice = s.EncryptString(std::string(32, 'z'), "k");
    EXPECT_EQ(twice.substr(0, 16), twice.substr(16));

    // Key texts: NULs up to 32 characters, and anything past the 32nd, change nothing.
    const std::string k32 = rampText(32, 1);
    EXPECT_EQ(s.EncryptString("t", "abc"), s.EncryptString("t", std::string("abc\0\0\0", 6)));
    EXPECT_EQ(s.EncryptString("t", k32), s.EncryptString("t", k32 + "more"));
    EXPECT_NE(s.EncryptString("t", "abc"), s.EncryptString("t", "abd"));
}

// A text that is not whole blocks: the last block borrows the cipher bytes of the one
// before at the positions it lacks (zeros when it is the only one), and only the bytes
// that exist come back.
TEST(Serpent, PartialLastBlock)
{
    clsCrypSerpent s;
    const std::string sealed = s.EncryptString(rampText(32, 7), "k");
    std::string ragged = sealed.substr(0, 20);
    const std::string back = s.DecryptString(ragged, "k");
    ASSERT_EQ(back.size(), 20u);
    EXPECT_EQ(back.substr(0, 16), rampText(16, 7));
    std::string borrowed = sealed.substr(16, 4) + sealed.substr(4, 12);
    EXPECT_EQ(back.substr(16), s.DecryptString(borrowed, "k").substr(0, 4));

    std::string single = sealed.substr(0, 5);
    std::string zeros = sealed.substr(0, 5) + std::string(11, '\0');
    EXPECT_EQ(s.DecryptString(single, "k"), s.DecryptString(zeros, "k").substr(0, 5));
}

// A text of any length deciphers whole, past 32767 bytes too, where a 16-bit count
// would lose the rest.
TEST(Serpent, LongTextsDecipherWhole)
{
    clsCrypSerpent s;
    for (const std::size_t size : {32752u, 32768u, 40000u}) {
        SCOPED_TRACE(size);
        const std::string text = rampText(size, 3);
        std::string sealed = s.EncryptString(text, "k");
        EXPECT_EQ(s.DecryptString(sealed, "k"), text);
    }
}

TEST(Serpent, ProgressAfterEveryBlock)
{
    clsCrypSerpent s;
    std::vector<std::int16_t> seen;
    s.setProgressHandler([&](std::int16_t &p) { seen.push_back(p); });
    std::string sealed = s.EncryptString(std::string(48, 'a'), "k");
    EXPECT_EQ(seen, (std::vector<std::int16_t> {0, 33, 100}));
    seen.clear();
    s.DecryptString(sealed, "k");
    EXPECT_EQ(seen, (std::vector<std::int16_t> {0, 33, 67}));
    seen.clear();
    std::string one = s.EncryptString("a", "k");
    EXPECT_EQ(seen, (std::vector<std::int16_t> {100}));
    seen.clear();
    s.DecryptString(one, "k");
    EXPECT_EQ(seen, (std::vector<std::int16_t> {0}));
}
