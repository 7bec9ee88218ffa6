/*
 * Checks clsCrypTwofish against Crypto++ and against ReferenceTwofish, a plain version of the
 * algorithm written here, which accepts any key made of 8-byte pairs. Each reference is wrapped as
 * a BlockOracle that enciphers one 16-byte block in place. Tests seal two zero blocks through the
 * class with sealZeros and compare them with oracleZeros, which chains the same two blocks by
 * hand. Together the tests cover how a password becomes key bytes, whether a key stays in force,
 * and the error raised before any key is set.
 */
#include "CipherTestHelpers.h"
#include "ciphers/CipherError.h"
#include "ciphers/clsCrypTwofish.h"

#include <crypto++/twofish.h>
#include <gtest/gtest.h>

using namespace ciphers;

using namespace cipher_test;

namespace {

// Twofish written out plainly from the published algorithm, for any number k of 64-bit key word
// pairs: q from its nibble tables, the MDS and RS matrices by multiplication in GF(2^8),
// h as a chain of q steps. With k = 1 it follows the single-pair form this class adds.
class ReferenceTwofish
{
public:
    // k counts whole 8-byte pairs, so 8 bytes gives k = 1 and 32 bytes gives k = 4; bytes past the
    // last whole pair are ignored.
    explicit ReferenceTwofish(const Bytes &key)
    {
        const std::size_t k = key.size() / 8;
        std::vector<std::uint32_t> Me(k), Mo(k), S(k);
        for (std::size_t i = 0; i < k; ++i) {
            // Me takes the even little-endian words of the key and Mo the odd ones; only the
            // subkey loop below uses them.
            Me[i] = le(key, 8 * i);
            Mo[i] = le(key, 8 * i + 4);
            // Each S word is the RS matrix times the pair's 8 key bytes in GF(2^8), reduced by
            // 0x14D; row r gives byte r of the word.
            std::uint32_t s = 0;
            for (int row = 0; row < 4; ++row) {
                std::uint8_t acc = 0;
                for (int col = 0; col < 8; ++col)
                    acc ^= mul(RS[row][col], key[8 * i + col], 0x14D);
                s |= std::uint32_t {acc} << (8 * row);
            }
            // S is stored in reverse pair order: with k = 2, pair 0 fills S[1]. h then uses its
            // last entry first.
            S[k - 1 - i] = s;
        }
        // Forty subkeys come from twenty pairs. A is h of 2i in every byte (i = 1 gives
        // 0x02020202) and B is h of 2i+1, rotated; the two are mixed as A+B and A+2B.
        for (std::uint32_t i = 0; i < 20; ++i) {
            const std::uint32_t A = h(2 * i * 0x01010101u, Me);
            const std::uint32_t B = rotl(h((2 * i + 1) * 0x01010101u, Mo), 8);
            K[2 * i] = A + B;
            K[2 * i + 1] = rotl(A + 2 * B, 9);
        }
        m_S = S;
    }

    // Whitens with K[0..3], runs 16 rounds on K[8..39], then whitens the output with K[4..7].
    void encipher(std::uint8_t *block) const
    {
        std::uint32_t R[4];
        for (int i = 0; i < 4; ++i)
            R[i] = le(block, 4 * i) ^ K[i];
        // Each round feeds R[0] and R[1] rotated by 8 through h. The results change R[2] and R[3],
        // and the two halves swap places.
        for (int r = 0; r < 16; ++r) {
            const std::uint32_t T0 = h(R[0], m_S);
            const std::uint32_t T1 = h(rotl(R[1], 8), m_S);
            const std::uint32_t F0 = T0 + T1 + K[2 * r + 8];
            const std::uint32_t F1 = T0 + 2 * T1 + K[2 * r + 9];
            const std::uint32_t n2 = rotr(R[2] ^ F0, 1);
            const std::uint32_t n3 = rotl(R[3], 1) ^ F1;
            R[2] = R[0];
            R[3] = R[1];
            R[0] = n2;
            R[1] = n3;
        }
        // Picking R[2], R[3] before R[0], R[1] undoes the swap made by the last round.
        const std::uint32_t C[4] = {R[2] ^ K[4], R[3] ^ K[5], R[0] ^ K[6], R[1] ^ K[7]};
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                block[4 * i + b] = static_cast<std::uint8_t>(C[i] >> (8 * b));
    }

private:
    static constexpr std::uint8_t MDS[4][4] = {{0x01, 0xEF, 0x5B, 0x5B},
                                               {0x5B, 0xEF, 0xEF, 0x01},
                                               {0xEF, 0x5B, 0x01, 0xEF},
                                               {0xEF, 0x01, 0xEF, 0x5B}};
    static constexpr std::uint8_t RS[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                                              {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                                              {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                                              {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};
    // The four nibble tables used by q0 (index 0) and q1 (index 1).
    static constexpr std::uint8_t T[2][4][16] = {
        {{8, 1, 7, 13, 6, 15, 3, 2, 0, 11, 5, 9, 14, 12, 10, 4},
         {14, 12, 11, 8, 1, 2, 3, 5, 15, 4, 10, 6, 7, 0, 9, 13},
         {11, 10, 5, 14, 6, 13, 9, 0, 12, 8, 15, 3, 2, 4, 7, 1},
         {13, 7, 15, 4, 1, 2, 6, 14, 9, 11, 3, 0, 8, 5, 12, 10}},
        {{2, 8, 11, 13, 15, 7, 6, 14, 3, 1, 9, 4, 0, 10, 12, 5},
         {1, 14, 2, 11, 4, 12, 3, 7, 6, 13, 10, 5, 15, 9, 0, 8},
         {4, 12, 7, 5, 1, 6, 9, 10, 0, 14, 13, 8, 2, 11, 3, 15},
         {11, 9, 5, 1, 12, 3, 13, 14, 6, 4, 7, 15, 2, 0, 8, 10}}};

    static std::uint32_t le(const Bytes &b, std::size_t at) { return le(b.data(), at); }
    static std::uint32_t le(const std::uint8_t *b, std::size_t at)
    {
        return std::uint32_t {b[at]} | std::uint32_t {b[at + 1]} << 8
            | std::uint32_t {b[at + 2]} << 16 | std::uint32_t {b[at + 3]} << 24;
    }
    // Callers pass only 1, 8 or 9, so neither rotation ever shifts by 32.
    static std::uint32_t rotl(std::uint32_t x, int n) { return x << n | x >> (32 - n); }
    static std::uint32_t rotr(std::uint32_t x, int n) { return x >> n | x << (32 - n); }
    // Shift-and-add multiplication: x doubles at each bit of b and is reduced by poly once it
    // passes 8 bits. RS uses 0x14D and MDS uses 0x169.
    static std::uint8_t mul(std::uint8_t a, std::uint8_t b, unsigned poly)
    {
        unsigned r = 0;
        unsigned x = a;
        for (; b; b >>= 1) {
            if (b & 1)
                r ^= x;
            x <<= 1;
            if (x & 0x100)
                x ^= poly;
        }
        return static_cast<std::uint8_t>(r);
    }
    // Splits x into nibbles and does two rounds of mixing and lookup. The 4-bit rotate right by
    // one uses (b >> 1 | b << 3) & 15. The high output nibble comes from t[3] and the low one from
    // t[2].
    static std::uint8_t q(int which, std::uint8_t x)
    {
        const auto &t = T[which];
        unsigned a0 = x >> 4;
        unsigned b0 = x & 15;
        unsigned a1 = a0 ^ b0;
        unsigned b1 = (a0 ^ (((b0 >> 1) | (b0 << 3)) & 15) ^ (8 * a0)) & 15;
        unsigned a2 = t[0][a1];
        unsigned b2 = t[1][b1];
        unsigned a3 = a2 ^ b2;
        unsigned b3 = (a2 ^ (((b2 >> 1) | (b2 << 3)) & 15) ^ (8 * a2)) & 15;
        return static_cast<std::uint8_t>(16 * t[3][b3] + t[2][a3]);
    }
    // Runs through L from its last word to L[0]: L[3] only when k = 4, L[2] when k >= 3, L[1] when
    // k >= 2, and L[0] always. Each word is XORed in after a q step, and the four bytes are then
    // mixed by the MDS matrix.
    static std::uint32_t h(std::uint32_t X, const std::vector<std::uint32_t> &L)
    {
        const std::size_t k = L.size();
        std::uint8_t y[4];
        for (int j = 0; j < 4; ++j)
            y[j] = static_cast<std::uint8_t>(X >> (8 * j));
        const auto lb = [&](std::size_t w, int j) {
            return static_cast<std::uint8_t>(L[w] >> (8 * j));
        };
        if (k == 4) {
            const int a[4] = {1, 0, 0, 1};
            for (int j = 0; j < 4; ++j)
                y[j] = q(a[j], y[j]) ^ lb(3, j);
        }
        if (k >= 3) {
            const int b[4] = {1, 1, 0, 0};
            for (int j = 0; j < 4; ++j)
                y[j] = q(b[j], y[j]) ^ lb(2, j);
        }
        const int c[4] = {0, 0, 1, 1};
        const int d[4] = {0, 1, 0, 1};
        const int e[4] = {1, 0, 1, 0};
        for (int j = 0; j < 4; ++j) {
            if (k >= 2)
                y[j] = q(d[j], y[j]) ^ lb(1, j);
            // The closing q step of each byte comes after the XOR with L[0], so a single-pair key
            // still passes every byte through q twice.
            y[j] = q(e[j], static_cast<std::uint8_t>(q(c[j], y[j]) ^ lb(0, j)));
        }
        std::uint32_t z = 0;
        for (int row = 0; row < 4; ++row) {
            std::uint8_t acc = 0;
            for (int col = 0; col < 4; ++col)
                acc ^= mul(MDS[row][col], y[col], 0x169);
            z |= std::uint32_t {acc} << (8 * row);
        }
        return z;
    }

    // Zero-initialized; the constructor sets all 40 entries.
    std::uint32_t K[40] = {};
    std::vector<std::uint32_t> m_S;
};

// The key length is passed through unchanged, so tests give this oracle only keys of 16, 24 or 32
// bytes.
BlockOracle cryptoppTwofish(const std::string &key)
{
    auto e = std::make_shared<CryptoPP::Twofish::Encryption>(
        reinterpret_cast<const std::uint8_t *>(key.data()), key.size());
    return [e](std::uint8_t *block) {
        e->ProcessBlock(block);
    };
}

BlockOracle referenceTwofish(const Bytes &key)
{
    auto r = std::make_shared<ReferenceTwofish>(key);
    return [r](std::uint8_t *block) {
        r->encipher(block);
    };
}

Bytes sealZeros(clsCrypTwofish &t)
{
    return runBlocks(t, Bytes(32, 0), true, true);
}

// minKeyLength goes straight to setKey; 0 is what a key set without a minimum seals like (see
// PasswordToKeyBytes).
Bytes sealZeros(const std::string &key, std::int32_t minKeyLength = 0)
{
    clsCrypTwofish t;
    t.setKey(key, minKeyLength);
    return sealZeros(t);
}

// Zero-fills up to size; a longer text would be cut down to size.
Bytes padded(const std::string &text, std::size_t size)
{
    Bytes b = bytesOf(text);
    b.resize(size, 0);
    return b;
}

// Two CBC blocks of zeros by an oracle, to compare with sealZeros.
Bytes oracleZeros(const BlockOracle &oracle)
{
    Bytes b(32, 0);
    oracle(b.data());
    // The second plain block is zero, so under CBC from a zero start its input equals the first
    // cipher block.
    for (int i = 0; i < 16; ++i)
        b[16 + i] = b[i];
    oracle(b.data() + 16);
    return b;
}

} // namespace

TEST(Twofish, EnvelopeAgreesWithCryptoppForKeysOf16To32Bytes)
{
    expectEnvelopesAgree<clsCrypTwofish>(
        8,
        [](std::mt19937 &rng) {
            // Only key sizes that Crypto++ accepts are drawn.
            const std::size_t sizes[] = {16, 24, 32};
            return keyOf(randomBytes(rng, sizes[rng() % 3]));
        },
        cryptoppTwofish);
}

// The plain reference agrees with Crypto++ on the published forms, and with this class on
// every form, the single-pair one included.
TEST(Twofish, ReferenceCoversEveryKeyForm)
{
    std::mt19937 rng(18);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        for (const std::size_t size : {8, 16, 24, 32}) {
            const Bytes key = randomBytes(rng, size);
            Bytes block = randomBytes(rng, 16);
            Bytes expected = block;
            referenceTwofish(key)(expected.data());
            // The 8-byte form is checked against the class alone, because this oracle is not given
            // 8-byte keys.
            if (size > 8) {
                Bytes library = block;
                cryptoppTwofish(keyOf(key))(library.data());
                ASSERT_EQ(library, expected);
            }
            clsCrypTwofish ours;
            ours.setKey(keyOf(key));
            // The class must give the reference's block when enciphering and must return the
            // original block when deciphering.
            ASSERT_EQ(runBlocks(ours, block, true, false), expected);
            ASSERT_EQ(runBlocks(ours, expected, false, false), block);
        }
    }
}

TEST(Twofish, PasswordToKeyBytes)
{
    struct Row
    {
        std::string password;
        std::int32_t minKeyLength;
        Bytes key;
    };
    const std::string p40 = rampText(40, 65);
    // The rows show how a password maps to key bytes: 17 characters pad to 24, 40 are cut to 32,
    // and 6 or fewer pad to 8. A minimum raises the size: 256 gives 32 for 10 characters, 130
    // gives 24 for 16, and 1 << 30 gives 32.
    const Row rows[] = {
        {"0123456789abcdef", 0, bytesOf("0123456789abcdef")}, // 16 characters, no padding
        {"0123456789abcdefg", 0, padded("0123456789abcdefg", 24)},
        {p40, 0, bytesOf(p40.substr(0, 32))},
        {"abcdef", 0, padded("abcdef", 8)},
        {"0123456789", 256, padded("0123456789", 32)},
        {"0123456789abcdef", 130, padded("0123456789abcdef", 24)},
        {"abcdef", 1 << 30, padded("abcdef", 32)},
        // Four characters or fewer take the 8-byte form too, zero-padded.
        {"abc", 0, padded("abc", 8)},
        {"a", 32, padded("a", 8)},
        {"", 0, padded("", 8)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.password);
        const Bytes expected = oracleZeros(referenceTwofish(row.key));
        EXPECT_EQ(sealZeros(row.password, row.minKeyLength), expected);
        // setKey with the password alone uses no minimum, so rows that carry one are not checked
        // this way.
        if (row.minKeyLength != 0)
            continue;
        // The key property alone keys the same, on a new object and after another key.
        clsCrypTwofish fresh;
        fresh.setKey(row.password);
        EXPECT_EQ(sealZeros(fresh), expected);
        clsCrypTwofish rekeyed;
        rekeyed.setKey("outra chave");
        rekeyed.setKey(row.password);
        EXPECT_EQ(sealZeros(rekeyed), expected);
    }
}

TEST(Twofish, KeyPropertyAndTheByteMembers)
{
    // The byte members key with no minimum, also after a keying with one.
    clsCrypTwofish t;
    t.setKey("chave", 256);
    EXPECT_EQ(sealZeros(t), sealZeros("chave", 256));
    Bytes data = bytesOf("x");
    // Passing a key to EncryptByte rekeys the object with no minimum, which replaces the 256
    // minimum set above.
    t.EncryptByte(data, "chave");
    EXPECT_EQ(sealZeros(t), sealZeros("chave", 0));
    // A new object given the same key undoes the encipherment, which shows the byte key took
    // effect without any earlier setKey.
    EXPECT_TRUE(clsCrypTwofish().DecryptByte(data, "chave"));
    EXPECT_EQ(data, bytesOf("x"));
}

// Before any key the cipher has no schedule: enciphering raises error 9 and leaves the
// bytes as they were; deciphering leaves them too.
TEST(Twofish, NoKeyNoCipher)
{
    clsCrypTwofish t;
    Bytes data = bytesOf("segredo");
    try {
        // Error 9 here is how the object shows it has no key schedule.
        t.EncryptByte(data);
        ADD_FAILURE() << "no error";
    } catch (const CipherError &e) {
        EXPECT_EQ(e.number(), 9);
    }
    EXPECT_EQ(data, bytesOf("segredo"));
    // Deciphering without a key reports failure through its return value instead of throwing.
    EXPECT_FALSE(t.DecryptByte(data));
    EXPECT_EQ(data, bytesOf("segredo"));
}
