/*
 * Checks clsCrypBlowfish against OpenSSL's Blowfish as the reference: single blocks and the CBC
 * envelope for every key length from 1 to 72, every byte-extraction way together with the
 * several-lane decipher, the key schedule's repeat and cut-off rules, and how an empty key is
 * handled. Key states are compared through fingerprint, the output of a fixed chain of blocks.
 */
#include "CipherTestHelpers.h"
#include "ciphers/clsCrypBlowfish.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <array>
#include <random>
#include <stdexcept>
#include <utility>

using namespace ciphers;

using namespace cipher_test;
using Arrangement = clsCrypBlowfish::Arrangement;

namespace {

// Three blocks of output under the object's current tables, to compare key states.
std::vector<std::uint32_t> fingerprint(const clsCrypBlowfish &bf)
{
    // Starts from a zero block and enciphers it three times, each time from the previous result,
    // which gives six words. EncryptBlock is called on a const object, so taking a fingerprint
    // leaves the key unchanged.
    std::vector<std::uint32_t> out;
    std::uint32_t l = 0;
    std::uint32_t r = 0;
    for (int i = 0; i < 3; ++i) {
        bf.EncryptBlock(l, r);
        out.push_back(l);
        out.push_back(r);
    }
    return out;
}

std::vector<std::uint32_t> fingerprintOfKey(const std::string &key)
{
    clsCrypBlowfish bf;
    bf.setKey(key);
    return fingerprint(bf);
}

} // namespace

TEST(Blowfish, PublishedArrangementMatchesOpenSslForKeysOf1To72Bytes)
{
    for (std::size_t len = 1; len <= 72; ++len) {
        SCOPED_TRACE(len);
        // A different seed for each length, so each length gets its own key.
        const std::string key = rampText(len, static_cast<unsigned>(len * 29));
        BF_KEY reference;
        BF_set_key(&reference, static_cast<int>(len),
                   reinterpret_cast<const unsigned char *>(key.data()));
        clsCrypBlowfish ours(Arrangement::Published);
        ours.setKey(key);

        // Single blocks, and back.
        for (const auto &[l0, r0] : {std::pair {0u, 0u}, std::pair {0x01234567u, 0x89ABCDEFu},
                                     std::pair {0xFFFFFFFFu, 0x80000000u}}) {
            BF_LONG block[2] = {l0, r0};
            BF_encrypt(block, &reference);
            std::uint32_t l = l0;
            std::uint32_t r = r0;
            ours.EncryptBlock(l, r);
            EXPECT_EQ(l, block[0]);
            EXPECT_EQ(r, block[1]);
            ours.DecryptBlock(l, r);
            EXPECT_EQ(l, l0);
            EXPECT_EQ(r, r0);
        }

        // The whole envelope is CBC with a zero IV over whole blocks.
        const Bytes data = bytesOf(rampText(len * 3, 5));
        // The data plus 12 bytes, rounded up to whole 8-byte blocks. For len 1: 3 data bytes give
        // (3 + 12 + 7) / 8 × 8 = 16, and for len 72: 216 bytes give 232.
        const std::size_t total = (data.size() + 12 + 7) / 8 * 8;
        const Bytes plain = plainEnvelope(0x1234567u, 0x7FFFFFFFu,
                                          static_cast<std::int32_t>(data.size()), data, total);
        Bytes expected(total);
        // BF_cbc_encrypt updates the IV in place, so a zero one is made fresh for each length.
        unsigned char iv[8] = {};
        BF_cbc_encrypt(plain.data(), expected.data(), static_cast<long>(total), &reference, iv,
                       BF_ENCRYPT);
        // The fixed source hands EncryptByte the same two words given to plainEnvelope, so its
        // output is fixed and must equal OpenSSL's CBC of that plaintext.
        ours.setRandomSource(fixedRandom(0x1234567u, 0x7FFFFFFFu));
        Bytes sealed = data;
        ours.EncryptByte(sealed);
        EXPECT_EQ(sealed, expected);
        EXPECT_TRUE(ours.DecryptByte(sealed));
        EXPECT_EQ(sealed, data);
    }
}

// Every way of picking bytes out, and deciphering several blocks at once, against
// OpenSSL block by block.
TEST(Blowfish, BlockRoutinesAgreeWithOpenSslEveryWay)
{
    // A fixed seed makes any failure reproducible.
    std::mt19937 rng(11);
    for (const auto way : ByteExtract::Available()) {
        clsCrypBlowfish ours(Arrangement::Published);
        ours.setExtract(way);
        BF_KEY reference;
        for (int group = 0; group < 2000; ++group) {
            // The key changes every 200 groups, so each way sees 10 keys, of 1 to 56 bytes.
            if (group % 200 == 0) {
                const std::string key = keyOf(randomBytes(rng, 1 + rng() % 56));
                ours.setKey(key);
                BF_set_key(&reference, static_cast<int>(key.size()),
                           reinterpret_cast<const unsigned char *>(key.data()));
            }
            std::array<clsCrypBlowfish::Block, clsCrypBlowfish::kDecipherLanes> blocks;
            for (auto &b : blocks) {
                b = {static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())};
                BF_LONG enciphered[2] = {b[0], b[1]};
                BF_encrypt(enciphered, &reference);
                std::uint32_t l = b[0];
                std::uint32_t r = b[1];
                ours.EncryptBlock(l, r);
                ASSERT_EQ(std::pair(l, r), std::pair(enciphered[0], enciphered[1])) << group;
            }
            // The expected plaintexts come from deciphering the random blocks directly. Any block
            // deciphers, enciphered or not.
            auto expected = blocks;
            for (auto &b : expected) {
                BF_LONG words[2] = {b[0], b[1]};
                BF_decrypt(words, &reference);
                b = {words[0], words[1]};
            }
            // The single-block routine is checked on lane 0 first. DecryptBlocks then deciphers
            // every lane in place.
            auto one = blocks[0];
            ours.DecryptBlock(one[0], one[1]);
            ASSERT_EQ(one, expected[0]) << group;
            ours.DecryptBlocks(blocks);
            ASSERT_EQ(blocks, expected) << group;
        }
    }
}

TEST(Blowfish, KeyScheduleRules)
{
    // Five copies give 85 characters, cut to 72: four whole copies and four more characters.
    const std::string programLike = "abcdefghijklmnopq"; // 17 characters
    std::string repeated;
    while (repeated.size() < 72)
        repeated += programLike;
    repeated.resize(72);
    // A short key repeats over 72 bytes; bytes past 72 are ignored.
    EXPECT_EQ(fingerprintOfKey(programLike), fingerprintOfKey(repeated));
    // A 73rd byte changes nothing, while a changed 72nd byte (the next line) changes the output.
    EXPECT_EQ(fingerprintOfKey(repeated + "X"), fingerprintOfKey(repeated));
    EXPECT_NE(fingerprintOfKey(repeated.substr(0, 71) + "X"), fingerprintOfKey(repeated));

    // Re-keying starts from the initial tables: A, B, A equals a fresh A.
    clsCrypBlowfish bf;
    // If re-keying built on the previous tables, the third key would not match a fresh object's.
    bf.setKey("first key");
    bf.setKey("second key");
    bf.setKey("first key");
    EXPECT_EQ(fingerprint(bf), fingerprintOfKey("first key"));
    // The same key again changes nothing.
    bf.setKey("first key");
    EXPECT_EQ(fingerprint(bf), fingerprintOfKey("first key"));
}

TEST(Blowfish, EmptyKeyIsRefusedOnlyAfterAnotherKey)
{
    clsCrypBlowfish fresh;
    // On a fresh object an empty key is accepted, and its tables are then checked through one
    // round-function value.
    EXPECT_NO_THROW(fresh.setKey(""));
    EXPECT_EQ(fresh.RoundFunction(0), 0x16089340u);

    clsCrypBlowfish keyed;
    keyed.setKey("k");
    // Once a key is set, an empty key throws and leaves the tables exactly as the earlier key made
    // them.
    EXPECT_THROW(keyed.setKey(""), std::invalid_argument);
    EXPECT_EQ(fingerprint(keyed), fingerprintOfKey("k"));
}
