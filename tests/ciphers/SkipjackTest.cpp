#include "CipherTestHelpers.h"
#include "ciphers/clsCrypSkipjack.h"

#include <crypto++/skipjack.h>
#include <gtest/gtest.h>

using namespace ciphers;

using namespace cipher_test;

namespace {

// Crypto++'s SKIPJACK reads key and block bytes in the reverse of the standard's order.
BlockOracle cryptoppSkipjack(const std::string &key10)
{
    std::uint8_t reversed[10];
    for (int i = 0; i < 10; ++i)
        reversed[9 - i] = static_cast<std::uint8_t>(key10[i]);
    auto e = std::make_shared<CryptoPP::SKIPJACK::Encryption>(reversed, 10);
    return [e](std::uint8_t *block) {
        std::reverse(block, block + 8);
        e->ProcessBlock(block);
        std::reverse(block, block + 8);
    };
}

Bytes sealZeros(const clsCrypSkipjack &s)
{
    return runBlocks(s, Bytes(16, 0), true, true);
}

Bytes sealZeros(const std::string &key)
{
    clsCrypSkipjack s;
    s.setKey(key);
    return sealZeros(s);
}

} // namespace

TEST(Skipjack, EnvelopeAgreesWithCryptoppOverRandomKeysAndBuffers)
{
    expectEnvelopesAgree<clsCrypSkipjack>(
        6, [](std::mt19937 &rng) { return keyOf(randomBytes(rng, 10)); }, cryptoppSkipjack);
}

TEST(Skipjack, KeyTableRepeatsTheKeyText)
{
    // A text and the same text repeated up to 128 characters fill the same table.
    std::string repeated;
    while (repeated.size() < 128)
        repeated += "abc";
    EXPECT_EQ(sealZeros("abc"), sealZeros(repeated.substr(0, 128)));
    EXPECT_EQ(sealZeros("abc"), sealZeros("abcabc"));
    // Only 128 characters reach the table.
    EXPECT_EQ(sealZeros(repeated.substr(0, 128) + "X"), sealZeros(repeated.substr(0, 128) + "Y"));
    EXPECT_NE(sealZeros("abc"), sealZeros("abd"));
    // A new object enciphers with the all-zero key.
    EXPECT_EQ(sealZeros(clsCrypSkipjack()), sealZeros(std::string(10, '\0')));
}

TEST(Skipjack, EmptyKeyLeavesTheKeyInForce)
{
    clsCrypSkipjack s;
    s.setKey("chave");
    EXPECT_NO_THROW(s.setKey(""));
    EXPECT_EQ(sealZeros(s), sealZeros("chave"));
    // The cache still holds "chave": another key and back rebuilds it.
    s.setKey("outra");
    s.setKey("chave");
    EXPECT_EQ(sealZeros(s), sealZeros("chave"));
}
