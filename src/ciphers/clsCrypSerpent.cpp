#include "clsCrypSerpent.h"

#include "CipherHexText.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace ciphers {

namespace {

using SboxTable = std::array<std::uint8_t, 16>;

constexpr SboxTable S[8] = {
    {3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12},
    {15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4},
    {8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2},
    {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14},
    {1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13},
    {15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1},
    {7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0},
    {1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6},
};

constexpr SboxTable inverse(const SboxTable &s)
{
    SboxTable inv {};
    for (std::uint8_t x = 0; x < 16; ++x)
        inv[s[x]] = x;
    return inv;
}

constexpr SboxTable SI[8] = {inverse(S[0]), inverse(S[1]), inverse(S[2]), inverse(S[3]),
                             inverse(S[4]), inverse(S[5]), inverse(S[6]), inverse(S[7])};

// Each output bit of a 4-bit S-box as an exclusive or of products of its input bits (its
// algebraic normal form): bit m of entry k says whether the product of the inputs named by
// the bits of m is a term of output bit k. Applied to whole words, this is the S-box on all
// 32 bit positions at once.
using NormalForm = std::array<std::uint16_t, 4>;

constexpr NormalForm normalForm(const SboxTable &s)
{
    NormalForm anf {};
    for (unsigned k = 0; k < 4; ++k) {
        std::array<unsigned, 16> a {};
        for (unsigned x = 0; x < 16; ++x)
            a[x] = (s[x] >> k) & 1u;
        for (unsigned bit = 1; bit < 16; bit <<= 1) {
            for (unsigned x = 0; x < 16; ++x) {
                if (x & bit)
                    a[x] ^= a[x ^ bit];
            }
        }
        for (unsigned m = 0; m < 16; ++m)
            anf[k] |= static_cast<std::uint16_t>(a[m] << m);
    }
    return anf;
}

template<const SboxTable &Table> struct Bitslice
{
    static constexpr NormalForm kAnf = normalForm(Table);

    template<std::size_t K, std::size_t... M>
    static std::uint32_t output(const std::uint32_t (&m)[16], std::index_sequence<M...>)
    {
        return ((((kAnf[K] >> M) & 1u) ? m[M] : 0u) ^ ...);
    }

    static void apply(std::uint32_t &x0, std::uint32_t &x1, std::uint32_t &x2, std::uint32_t &x3)
    {
        std::uint32_t m[16];
        m[0] = ~0u;
        m[1] = x0;
        m[2] = x1;
        m[3] = x0 & x1;
        m[4] = x2;
        m[5] = x0 & x2;
        m[6] = x1 & x2;
        m[7] = m[3] & x2;
        m[8] = x3;
        m[9] = x0 & x3;
        m[10] = x1 & x3;
        m[11] = m[3] & x3;
        m[12] = x2 & x3;
        m[13] = m[5] & x3;
        m[14] = m[6] & x3;
        m[15] = m[7] & x3;
        constexpr auto kAll = std::make_index_sequence<16>();
        x0 = output<0>(m, kAll);
        x1 = output<1>(m, kAll);
        x2 = output<2>(m, kAll);
        x3 = output<3>(m, kAll);
    }
};

using Words = std::array<std::uint32_t, 4>;

template<std::size_t Box> void sbox(Words &x)
{
    Bitslice<S[Box]>::apply(x[0], x[1], x[2], x[3]);
}

template<std::size_t Box> void inverseSbox(Words &x)
{
    Bitslice<SI[Box]>::apply(x[0], x[1], x[2], x[3]);
}

inline void linearTransform(Words &x)
{
    x[0] = std::rotl(x[0], 13);
    x[2] = std::rotl(x[2], 3);
    x[1] ^= x[0] ^ x[2];
    x[3] ^= x[2] ^ (x[0] << 3);
    x[1] = std::rotl(x[1], 1);
    x[3] = std::rotl(x[3], 7);
    x[0] ^= x[1] ^ x[3];
    x[2] ^= x[3] ^ (x[1] << 7);
    x[0] = std::rotl(x[0], 5);
    x[2] = std::rotl(x[2], 22);
}

inline void inverseLinearTransform(Words &x)
{
    x[2] = std::rotr(x[2], 22);
    x[0] = std::rotr(x[0], 5);
    x[2] ^= x[3] ^ (x[1] << 7);
    x[0] ^= x[1] ^ x[3];
    x[3] = std::rotr(x[3], 7);
    x[1] = std::rotr(x[1], 1);
    x[3] ^= x[2] ^ (x[0] << 3);
    x[1] ^= x[0] ^ x[2];
    x[2] = std::rotr(x[2], 3);
    x[0] = std::rotr(x[0], 13);
}

void keyMix(Words &x, const std::uint32_t *k)
{
    for (std::size_t j = 0; j < 4; ++j)
        x[j] ^= k[j];
}

// The S-box of a number known only at run time (the key schedule's).
void anySbox(std::size_t box, Words &x)
{
    switch (box) {
    case 0:
        sbox<0>(x);
        break;
    case 1:
        sbox<1>(x);
        break;
    case 2:
        sbox<2>(x);
        break;
    case 3:
        sbox<3>(x);
        break;
    case 4:
        sbox<4>(x);
        break;
    case 5:
        sbox<5>(x);
        break;
    case 6:
        sbox<6>(x);
        break;
    default:
        sbox<7>(x);
        break;
    }
}

std::uint32_t getLE(const std::uint8_t *p)
{
    return std::uint32_t {p[0]} | std::uint32_t {p[1]} << 8 | std::uint32_t {p[2]} << 16
        | std::uint32_t {p[3]} << 24;
}

// Eight rounds, S-boxes 0 to 7; the very last round has no linear transformation.
template<std::size_t... Box>
void encipherOctet(Words &x, const std::uint32_t *keys, bool lastOctet, std::index_sequence<Box...>)
{
    (
        [&] {
            keyMix(x, keys + 4 * Box);
            sbox<Box>(x);
            if (!(lastOctet && Box == 7))
                linearTransform(x);
        }(),
        ...);
}

// Rounds 8o+7 down to 8o (inverse S-boxes 7 to 0); round 0's key is mixed by the caller.
template<std::size_t... Box>
void decipherOctet(Words &x, const std::uint32_t *keys, bool lastOctet, std::index_sequence<Box...>)
{
    (
        [&] {
            constexpr std::size_t kBox = 7 - Box;
            if (!(lastOctet && kBox == 7)) {
                keyMix(x, keys + 4 * (kBox + 1));
                inverseLinearTransform(x);
            }
            inverseSbox<kBox>(x);
        }(),
        ...);
}

// Halves to the even integer.
std::int16_t percentOf(std::size_t pos, std::size_t n)
{
    return static_cast<std::int16_t>(
        std::nearbyint(static_cast<double>(pos) / static_cast<double>(n) * 100.0));
}

} // namespace

clsCrypSerpent::clsCrypSerpent() = default;

void clsCrypSerpent::setProgressHandler(ProgressHandler handler)
{
    m_progress = std::move(handler);
}

void clsCrypSerpent::KeySetup(const std::string &key)
{
    std::uint8_t k[32] = {};
    std::memcpy(k, key.data(), std::min<std::size_t>(key.size(), 32));
    std::array<std::uint32_t, 140> w {};
    // The pre-key words take the key's 4-byte groups from the last one back.
    for (std::size_t i = 0; i < 8; ++i)
        w[i] = getLE(k + 28 - 4 * i);
    for (std::uint32_t j = 0; j < 132; ++j)
        w[j + 8] = std::rotl(w[j] ^ w[j + 3] ^ w[j + 5] ^ w[j + 7] ^ 0x9E3779B9u ^ j, 11);
    for (std::size_t r = 0; r <= 32; ++r) {
        Words x = {w[4 * r + 8], w[4 * r + 9], w[4 * r + 10], w[4 * r + 11]};
        anySbox((3 + 8 * 5 - r) % 8, x); // S3, S2, S1, S0, S7, ...
        std::copy(x.begin(), x.end(), m_roundKeys.begin() + 4 * r);
    }
}

clsCrypSerpent::Block clsCrypSerpent::EncryptBlock(const std::uint8_t *in) const
{
    Words x = {getLE(in + 12), getLE(in + 8), getLE(in + 4), getLE(in)};
    for (std::size_t octet = 0; octet < 4; ++octet)
        encipherOctet(x, m_roundKeys.data() + 32 * octet, octet == 3,
                      std::make_index_sequence<8>());
    keyMix(x, m_roundKeys.data() + 128);
    return x;
}

clsCrypSerpent::Block clsCrypSerpent::DecryptBlock(const std::uint8_t *in) const
{
    Words x = {getLE(in + 12), getLE(in + 8), getLE(in + 4), getLE(in)};
    keyMix(x, m_roundKeys.data() + 128);
    for (std::size_t octet = 4; octet-- > 0;)
        decipherOctet(x, m_roundKeys.data() + 32 * octet, octet == 3,
                      std::make_index_sequence<8>());
    keyMix(x, m_roundKeys.data());
    return x;
}

void clsCrypSerpent::report(std::size_t pos, std::size_t n, bool lastIsWhole)
{
    std::int16_t percent = percentOf(pos, n);
    if (percent > 100 || (lastIsWhole && pos == n - 16))
        percent = 100;
    if (m_progress)
        m_progress(percent);
}

namespace {

void putBlock(const std::array<std::uint32_t, 4> &x, std::uint8_t *out, std::size_t count)
{
    std::uint8_t bytes[16];
    for (std::size_t g = 0; g < 4; ++g) {
        for (std::size_t b = 0; b < 4; ++b)
            bytes[12 - 4 * g + b] = static_cast<std::uint8_t>(x[g] >> (8 * b));
    }
    std::memcpy(out, bytes, count);
}

} // namespace

std::string clsCrypSerpent::EncryptString(const std::string &Text, const std::string &Key,
                                          bool OutputInHex)
{
    const std::size_t n = Text.empty() ? 16 : (Text.size() + 15) / 16 * 16;
    std::string input(n, '\0');
    std::memcpy(input.data(), Text.data(), Text.size());
    std::string output(n, '\0');
    KeySetup(Key);
    const auto *in = reinterpret_cast<const std::uint8_t *>(input.data());
    auto *out = reinterpret_cast<std::uint8_t *>(output.data());
    for (std::size_t pos = 0; pos < n; pos += 16) {
        putBlock(EncryptBlock(in + pos), out + pos, 16);
        report(pos, n, true);
    }
    return OutputInHex ? CipherHexText::HexEncodeString(output) : output;
}

std::string clsCrypSerpent::DecryptString(std::string &Text, const std::string &Key,
                                          bool IsTextInHex)
{
    if (IsTextInHex)
        Text = CipherHexText::HexDecodeString(Text);
    const std::size_t n = Text.size();
    std::string output(n, '\0');
    KeySetup(Key);
    auto *out = reinterpret_cast<std::uint8_t *>(output.data());
    // A partial last block keeps the bytes of the block before where it has none.
    std::uint8_t block[16] = {};
    for (std::size_t pos = 0; pos < n; pos += 16) {
        const std::size_t count = std::min<std::size_t>(16, n - pos);
        std::memcpy(block, Text.data() + pos, count);
        putBlock(DecryptBlock(block), out + pos, count);
        report(pos, n, false);
    }
    return output;
}

} // namespace ciphers
