#include "CipherTestHelpers.h"
#include "ciphers/clsCrypTEA.h"

#include <crypto++/tea.h>
#include <gtest/gtest.h>

using namespace ciphers;

using namespace cipher_test;

namespace {

// Crypto++'s TEA has the published byte order: words most significant byte first.
BlockOracle cryptoppTea(const std::string &keyText)
{
    std::uint8_t key[16] = {};
    for (std::size_t i = 0; i < 16 && i < keyText.size(); ++i)
        key[i] = static_cast<std::uint8_t>(keyText[i]);
    auto e = std::make_shared<CryptoPP::TEA::Encryption>(key, 16);
    return [e](std::uint8_t *block) {
        e->ProcessBlock(block);
    };
}

Bytes sealZeros(const std::string &key)
{
    clsCrypTEA tea;
    tea.setKey(key);
    return runBlocks(tea, Bytes(16, 0), true, true);
}

} // namespace

TEST(TEA, EnvelopeAgreesWithCryptoppOverRandomKeysAndBuffers)
{
    expectEnvelopesAgree<clsCrypTEA>(
        7, [](std::mt19937 &rng) { return keyOf(randomBytes(rng, 1 + rng() % 24)); }, cryptoppTea);
}

TEST(TEA, KeyRules)
{
    EXPECT_EQ(sealZeros("0123456789abcdef"), sealZeros("0123456789abcdef and more"));
    EXPECT_EQ(sealZeros("abc"), sealZeros(std::string("abc") + std::string(13, '\0')));
    EXPECT_NE(sealZeros("abc"), sealZeros("abd"));
    EXPECT_EQ(sealZeros(""), sealZeros(std::string(16, '\0')));

    // A key given to one call stays in force for calls without one; an empty key set
    // directly is the all-zero key.
    clsCrypTEA tea;
    tea.EncryptString("", "chave");
    std::string sealed = tea.EncryptString("texto");
    EXPECT_EQ(clsCrypTEA().DecryptString(sealed, "chave"), "texto");
    tea.setKey("");
    EXPECT_EQ(runBlocks(tea, Bytes(16, 0), true, true), sealZeros(std::string(16, '\0')));
}
