#include "CipherTestHelpers.h"
#include "ciphers/clsCrypGost.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <stdexcept>
#include <utility>

using namespace ciphers;

using namespace cipher_test;

// The round written out plainly, byte by byte with signed division, to check the
// table-driven round across signs and low bytes (a zero low byte is the delicate case).
std::uint32_t referenceRound(std::uint32_t s)
{
    static const int Q[8][16] = {
        {6, 5, 1, 7, 14, 0, 4, 10, 11, 9, 3, 13, 8, 12, 2, 15},
        {14, 13, 9, 0, 8, 10, 12, 4, 7, 15, 6, 11, 3, 1, 5, 2},
        {6, 5, 1, 7, 2, 4, 10, 0, 11, 13, 14, 3, 8, 12, 15, 9},
        {8, 7, 3, 9, 6, 4, 14, 5, 2, 13, 0, 12, 1, 11, 10, 15},
        {10, 9, 6, 11, 5, 1, 8, 4, 0, 13, 7, 2, 14, 3, 15, 12},
        {5, 3, 0, 6, 11, 13, 4, 14, 10, 7, 1, 12, 2, 8, 15, 9},
        {2, 1, 12, 3, 11, 13, 15, 7, 10, 6, 9, 14, 0, 8, 4, 5},
        {6, 5, 1, 7, 8, 9, 4, 2, 15, 3, 13, 12, 10, 14, 11, 0},
    };
    const auto T = [&](int pair, std::uint32_t i) {
        return static_cast<std::uint32_t>(Q[2 * pair + 1][i / 16] * 16 + Q[2 * pair][i % 16]);
    };
    std::int32_t q = static_cast<std::int32_t>(s);
    const std::uint32_t x3 = static_cast<std::uint32_t>(q) & 0xFF;
    q /= 256;
    const std::uint32_t x2 = static_cast<std::uint32_t>(q) & 0xFF;
    q /= 256;
    const std::uint32_t x1 = static_cast<std::uint32_t>(q) & 0xFF;
    q /= 256;
    const std::uint32_t x0 = static_cast<std::uint32_t>(q) & 0xFF;
    const std::uint32_t Y = T(0, x0) | T(1, x1) << 8 | T(2, x2) << 16 | T(3, x3) << 24;
    return Y << 11 | Y >> 21;
}

TEST(Gost, RoundFunctionAgreesWithPlainSignedDivision)
{
    const std::uint32_t highs[] = {0x00000000, 0x12345600, 0x7FFFFF00, 0x80000000, 0x80000100,
                                   0xFEDCBA00, 0xFF000000, 0xFFFF0000, 0xFFFFFF00, 0xC0010000};
    for (const std::uint32_t high : highs) {
        for (std::uint32_t low = 0; low < 256; ++low) {
            const std::uint32_t s = high | low;
            ASSERT_EQ(clsCrypGost::RoundFunction(s, 0), referenceRound(s)) << std::hex << s;
        }
    }
    std::uint32_t s = 1;
    for (int i = 0; i < 100000; ++i) {
        s = s * 1664525u + 1013904223u;
        const std::uint32_t zeroLow = s & 0xFFFFFF00u;
        ASSERT_EQ(clsCrypGost::RoundFunction(s, 0), referenceRound(s)) << std::hex << s;
        ASSERT_EQ(clsCrypGost::RoundFunction(zeroLow, 0), referenceRound(zeroLow))
            << std::hex << zeroLow;
    }
}

TEST(Gost, KeyWordsAreLittleEndianAndTheKeyRepeatsOver32Bytes)
{
    // Key bytes 01 00 00 00 repeated make every key word 1.
    clsCrypGost ones;
    ones.setKey(std::string("\x01\x00\x00\x00", 4));
    std::uint32_t l = 0x01234567;
    std::uint32_t r = 0x89ABCDEF;
    std::uint32_t el = l;
    std::uint32_t er = r;
    for (int step = 0; step < 16; ++step) {
        er ^= clsCrypGost::RoundFunction(el, 1);
        el ^= clsCrypGost::RoundFunction(er, 1);
    }
    ones.EncryptBlock(l, r);
    EXPECT_EQ(l, el);
    EXPECT_EQ(r, er);

    const auto block = [](const std::string &key) {
        clsCrypGost g;
        g.setKey(key);
        std::uint32_t bl = 0x0BADF00D;
        std::uint32_t br = 0xFEEDFACE;
        g.EncryptBlock(bl, br);
        return std::pair {bl, br};
    };
    const std::string key32 = rampText(32, 3);
    EXPECT_EQ(block("abc"), block("abcabcabcabcabcabcabcabcabcabcab"));
    EXPECT_EQ(block(key32 + "tail"), block(key32));
    EXPECT_NE(block(key32.substr(0, 31) + "!"), block(key32));
}

// Enciphering and deciphering one block take a shorter path than the round function:
// the low byte's lookup comes from a table made for each key word, and the sum's sign picks
// where the middle lookups start. Every way of picking out bytes must give the exact rounds,
// for both signs and for the rare sum whose low byte is zero.
TEST(Gost, BlockRoutinesAgreeWithTheExactRoundsEveryWay)
{
    std::mt19937 rng(7);
    for (const auto way : ByteExtract::Available()) {
        clsCrypGost g;
        g.setExtract(way);
        std::array<std::uint32_t, 8> K {};
        int zeroLowSums = 0;
        const auto round = [&](std::uint32_t n, std::size_t j) {
            zeroLowSums += ((n + K[j]) & 0xFFu) == 0;
            return clsCrypGost::RoundFunction(n, K[j]);
        };
        for (int block = 0; block < 20000; ++block) {
            if (block % 1000 == 0) {
                const Bytes key = randomBytes(rng, 32);
                g.setKey(keyOf(key));
                for (std::size_t j = 0; j < 8; ++j)
                    K[j] = CipherEnvelope::GetWordLE(key.data() + 4 * j);
            }
            const std::uint32_t l0 = static_cast<std::uint32_t>(rng());
            const std::uint32_t r0 = static_cast<std::uint32_t>(rng());
            std::uint32_t el = l0;
            std::uint32_t er = r0;
            for (std::size_t step = 0; step < 32; step += 2) {
                const std::size_t j = step < 24 ? step % 8 : 31 - step;
                er ^= round(el, j);
                el ^= round(er, step < 24 ? j + 1 : j - 1);
            }
            std::uint32_t l = l0;
            std::uint32_t r = r0;
            g.EncryptBlock(l, r);
            ASSERT_EQ(std::pair(l, r), std::pair(el, er)) << block;
            g.DecryptBlock(l, r);
            ASSERT_EQ(std::pair(l, r), std::pair(l0, r0)) << block;
        }
        EXPECT_GT(zeroLowSums, 1000);
    }
}

TEST(Gost, BlocksRoundTripForAnyKey)
{
    clsCrypGost g;
    for (unsigned k = 1; k <= 40; ++k) {
        g.setKey(rampText(k, k * 13));
        std::uint32_t l = 0x9E3779B9u * k;
        std::uint32_t r = ~l;
        const auto l0 = l;
        const auto r0 = r;
        g.EncryptBlock(l, r);
        EXPECT_FALSE(l == l0 && r == r0);
        g.DecryptBlock(l, r);
        EXPECT_EQ(l, l0);
        EXPECT_EQ(r, r0);
    }
}

// Deciphering several blocks at once runs the rounds of every sum without a branch; the
// blocks cover both signs and, over this many rounds, plenty of sums with a zero low byte.
TEST(Gost, BlocksAtOnceAgreeWithOneByOne)
{
    std::mt19937 rng(3);
    clsCrypGost g;
    for (int group = 0; group < 5000; ++group) {
        if (group % 500 == 0)
            g.setKey(keyOf(randomBytes(rng, 1 + rng() % 40)));
        std::array<std::array<std::uint32_t, 2>, clsCrypGost::kDecipherLanes> blocks;
        for (auto &b : blocks)
            b = {static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())};
        auto expected = blocks;
        for (auto &b : expected)
            g.DecryptBlock(b[0], b[1]);
        g.DecryptBlocks(blocks);
        ASSERT_EQ(blocks, expected) << group;
    }
}

TEST(Gost, EmptyKeyIsRefusedOnlyAfterAnotherKey)
{
    clsCrypGost fresh;
    EXPECT_NO_THROW(fresh.setKey(""));
    clsCrypGost keyed;
    keyed.setKey("k");
    EXPECT_THROW(keyed.setKey(""), std::invalid_argument);
}
