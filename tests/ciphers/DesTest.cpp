#include "CipherTestHelpers.h"
#include "ciphers/clsCrypDES.h"

#include <gtest/gtest.h>
#include <openssl/des.h>

using namespace ciphers;

using namespace cipher_test;

namespace {

// OpenSSL's DES under the first eight key bytes, zero-filled.
BlockOracle openSslDes(const std::string &keyText)
{
    auto schedule = std::make_shared<DES_key_schedule>();
    DES_cblock key = {};
    for (std::size_t i = 0; i < 8 && i < keyText.size(); ++i)
        key[i] = static_cast<unsigned char>(keyText[i]);
    DES_set_key_unchecked(&key, schedule.get());
    return [schedule](std::uint8_t *block) {
        DES_ecb_encrypt(reinterpret_cast<const_DES_cblock *>(block),
                        reinterpret_cast<DES_cblock *>(block), schedule.get(), DES_ENCRYPT);
    };
}

std::pair<std::uint32_t, std::uint32_t> sealZeros(const std::string &key)
{
    clsCrypDES des;
    des.setKey(key);
    std::uint32_t l = 0;
    std::uint32_t r = 0;
    des.EncryptBlock(l, r);
    return {l, r};
}

} // namespace

TEST(DES, EnvelopeAgreesWithOpenSslOverRandomKeysAndBuffers)
{
    expectEnvelopesAgree<clsCrypDES>(
        1, [](std::mt19937 &rng) { return keyOf(randomBytes(rng, 1 + rng() % 12)); }, openSslDes);
}

TEST(DES, KeyRules)
{
    // Eight bytes count: the rest of a longer text is ignored, a shorter one is zero-filled.
    EXPECT_EQ(sealZeros("abcdefgh"), sealZeros("abcdefgh and more"));
    EXPECT_EQ(sealZeros("abc"), sealZeros(std::string("abc\0\0\0\0\0", 8)));
    // The low bit of each key byte is never read.
    EXPECT_EQ(sealZeros("abcdefgh"), sealZeros("`cbedgfi"));
    EXPECT_NE(sealZeros("abcdefgh"), sealZeros("abcdefgj"));

    // An empty key after another key is the all-zero key; so is a new object.
    clsCrypDES des;
    des.setKey("abcdefgh");
    des.setKey("");
    std::uint32_t l = 0;
    std::uint32_t r = 0;
    des.EncryptBlock(l, r);
    EXPECT_EQ(std::pair(l, r), sealZeros(std::string(8, '\0')));
    EXPECT_EQ(std::pair(l, r), sealZeros(""));
}

TEST(DES, WrongKeyIsFullLengthGarbageWithoutAnError)
{
    clsCrypDES des;
    const std::string hex = des.EncryptString("mensagem secreta", "certa", true);
    std::string text = hex;
    const std::string garbage = clsCrypDES().DecryptString(text, "errada", true);
    EXPECT_EQ(garbage.size(), hex.size() / 2);
}
