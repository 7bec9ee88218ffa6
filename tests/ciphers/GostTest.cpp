#include "CipherTestHelpers.h"
#include "ciphers/clsCrypGost.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace cipher_test;

TEST(Gost, RoundFunctionReproducesTheWorkedExamples)
{
    struct Row
    {
        std::uint32_t half, key, result;
    };
    const Row rows[] = {
        {0x12345678, 0, 0xC4968956},
        {0xFEDCBA98, 0, 0x15E179D6}, // top bit set: bytes FF DD BB 98
        {0x00000000, 0, 0xD4373312},
        {0xFFFFFFFF, 0, 0xD437302A},
        {0x80000000, 0, 0xD433B312},
        // The sum is modular: the same rows reached through a key word.
        {0x12345677, 1, 0xC4968956},
        {0x80000000, 0x7EDCBA98, 0x15E179D6},
        {0xFFFFFFFF, 0x80000001, 0xD433B312},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.half);
        EXPECT_EQ(clsCrypGost::RoundFunction(row.half, row.key), row.result);
    }
}

TEST(Gost, ZeroKeyBlocksGiveTheKnownValues)
{
    struct Row
    {
        std::uint32_t l, r, cl, cr;
    };
    const Row rows[] = {
        {0x00000000, 0x00000000, 0x6945C8C5, 0xBB8D0AD1},
        {0x01234567, 0x89ABCDEF, 0x119A2CF8, 0x651666BB},
    };
    clsCrypGost fresh;
    clsCrypGost zeroBytes; // a key of zero bytes gives zero key words
    zeroBytes.setKey(std::string(1, '\0'));
    for (const clsCrypGost *g : {&fresh, &zeroBytes}) {
        for (const Row &row : rows) {
            std::uint32_t l = row.l;
            std::uint32_t r = row.r;
            g->EncryptBlock(l, r);
            EXPECT_EQ(l, row.cl);
            EXPECT_EQ(r, row.cr);
            g->DecryptBlock(l, r);
            EXPECT_EQ(l, row.l);
            EXPECT_EQ(r, row.r);
        }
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

TEST(Gost, EmptyKeyIsRefusedOnlyAfterAnotherKey)
{
    clsCrypGost fresh;
    EXPECT_NO_THROW(fresh.setKey(""));
    clsCrypGost keyed;
    keyed.setKey("k");
    EXPECT_THROW(keyed.setKey(""), std::invalid_argument);
}
