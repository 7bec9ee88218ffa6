#include "clsCrypTwofish.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace ciphers {

namespace {

// The permutations q0 and q1 from their four 4-bit tables each.
constexpr std::uint8_t kQNibbles[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}},
};

constexpr std::array<std::array<std::uint8_t, 256>, 2> makeQ()
{
    std::array<std::array<std::uint8_t, 256>, 2> q {};
    const auto ror4 = [](unsigned v) {
        return ((v >> 1) | (v << 3)) & 0xF;
    };
    for (unsigned which = 0; which < 2; ++which) {
        const auto &t = kQNibbles[which];
        for (unsigned x = 0; x < 256; ++x) {
            unsigned a = x >> 4;
            unsigned b = x & 0xF;
            for (unsigned half = 0; half < 2; ++half) {
                const unsigned a1 = a ^ b;
                const unsigned b1 = (a ^ ror4(b) ^ (8 * a)) & 0xF;
                a = t[2 * half][a1];
                b = t[2 * half + 1][b1];
            }
            q[which][x] = static_cast<std::uint8_t>(16 * b + a);
        }
    }
    return q;
}

constexpr auto kQ = makeQ();

constexpr unsigned lfsr1(unsigned v)
{
    return (v >> 1) ^ ((v & 1) ? 0xB4u : 0u);
}
constexpr unsigned lfsr2(unsigned v)
{
    return (v >> 2) ^ ((v & 2) ? 0xB4u : 0u) ^ ((v & 1) ? 0x5Au : 0u);
}

// The MDS matrix columns applied after the last q of each byte position (q1, q0, q1, q0).
constexpr std::array<std::array<std::uint32_t, 256>, 4> makeMds()
{
    std::array<std::array<std::uint32_t, 256>, 4> mds {};
    const auto word = [](unsigned b0, unsigned b1, unsigned b2, unsigned b3) {
        return std::uint32_t {b0} | std::uint32_t {b1} << 8 | std::uint32_t {b2} << 16
            | std::uint32_t {b3} << 24;
    };
    for (unsigned x = 0; x < 256; ++x) {
        const unsigned a = kQ[0][x];
        const unsigned b = kQ[1][x];
        const auto mX = [](unsigned v) {
            return (v ^ lfsr2(v)) & 0xFF;
        };
        const auto mY = [](unsigned v) {
            return (v ^ lfsr1(v) ^ lfsr2(v)) & 0xFF;
        };
        mds[0][x] = word(b, mX(b), mY(b), mY(b));
        mds[1][x] = word(mY(a), mY(a), mX(a), a);
        mds[2][x] = word(mX(b), mY(b), b, mY(b));
        mds[3][x] = word(mX(a), a, mY(a), mX(a));
    }
    return mds;
}

constexpr auto kMds = makeMds();

// The q of each step of h, by byte position: step a (four key words), b (three), d then
// c (two or more); a single word pair takes only c.
constexpr unsigned kQa[4] = {1, 0, 0, 1};
constexpr unsigned kQb[4] = {1, 1, 0, 0};
constexpr unsigned kQc[4] = {0, 0, 1, 1};
constexpr unsigned kQd[4] = {0, 1, 0, 1};

std::uint8_t byteOf(std::uint32_t w, unsigned j)
{
    return static_cast<std::uint8_t>(w >> (8 * j));
}

// The byte that the q chain of h gives at position j for input byte x, before the MDS.
std::uint8_t qChain(unsigned j, std::uint8_t x, const std::uint32_t *L, std::size_t k)
{
    if (k == 4)
        x = kQ[kQa[j]][x] ^ byteOf(L[3], j);
    if (k >= 3)
        x = kQ[kQb[j]][x] ^ byteOf(L[2], j);
    if (k >= 2)
        return kQ[kQc[j]][kQ[kQd[j]][x] ^ byteOf(L[1], j)] ^ byteOf(L[0], j);
    return kQ[kQc[j]][x] ^ byteOf(L[0], j);
}

std::uint32_t hFunction(std::uint32_t X, const std::uint32_t *L, std::size_t k)
{
    std::uint32_t out = 0;
    for (unsigned j = 0; j < 4; ++j)
        out ^= kMds[j][qChain(j, byteOf(X, j), L, k)];
    return out;
}

// One step of the Reed-Solomon remainder over GF(2^8) modulo x^8 + x^6 + x^3 + x^2 + 1.
std::uint32_t rsRemainder(std::uint32_t r)
{
    const std::uint32_t b = r >> 24;
    const std::uint32_t g2 = ((b << 1) ^ ((b & 0x80) ? 0x14Du : 0u)) & 0xFF;
    const std::uint32_t g3 = (b >> 1) ^ ((b & 1) ? 0xA6u : 0u) ^ g2;
    return (r << 8) ^ (g3 << 24) ^ (g2 << 16) ^ (g3 << 8) ^ b;
}

std::uint32_t rs(std::uint32_t even, std::uint32_t odd)
{
    std::uint32_t r = odd;
    for (int i = 0; i < 4; ++i)
        r = rsRemainder(r);
    r ^= even;
    for (int i = 0; i < 4; ++i)
        r = rsRemainder(r);
    return r;
}

} // namespace

clsCrypTwofish::clsCrypTwofish()
{
    // No schedule yet, so not even the empty text is the key in force.
    forgetKeyText();
}

void clsCrypTwofish::setKey(const std::string &New_Value, std::int32_t MinKeyLength)
{
    std::vector<std::uint8_t> key(New_Value.begin(), New_Value.end());
    std::int64_t keyBits = 8 * static_cast<std::int64_t>(key.size());
    if (keyBits < MinKeyLength) {
        // Past 256 bits the key is cut to 32 bytes anyway.
        key.resize(static_cast<std::size_t>(std::min(MinKeyLength, 256) / 8), 0);
        keyBits = MinKeyLength;
    }
    // Keys of 32 bits or less take the 8-byte form too, zero-padded like the others.
    const std::size_t size = keyBits > 192 ? 32 : keyBits > 128 ? 24 : keyBits > 64 ? 16 : 8;
    key.resize(size, 0);
    ScheduleKey(key.data(), key.size());
    // The text alone no longer says which schedule is in force.
    forgetKeyText();
}

void clsCrypTwofish::applyKey(const std::string &New_Value)
{
    setKey(New_Value, 0);
}

CipherError clsCrypTwofish::missingKey() const
{
    return CipherError(rt::ErrSubscript, "Cifra Twofish sem chave");
}

void clsCrypTwofish::ScheduleKey(const std::uint8_t *key, std::size_t count)
{
    const std::size_t k = count / 8;
    std::uint32_t Me[4] = {};
    std::uint32_t Mo[4] = {};
    std::uint32_t S[4] = {}; // in the order g reads them: S[0] is the last pair's word
    for (std::size_t i = 0; i < k; ++i) {
        Me[i] = CipherEnvelope::GetWordLE(key + 8 * i);
        Mo[i] = CipherEnvelope::GetWordLE(key + 8 * i + 4);
        S[k - 1 - i] = rs(Me[i], Mo[i]);
    }
    for (std::uint32_t i = 0; i < 20; ++i) {
        const std::uint32_t A = hFunction(i * 0x02020202u, Me, k);
        const std::uint32_t B = std::rotl(hFunction(i * 0x02020202u + 0x01010101u, Mo, k), 8);
        m_K[2 * i] = A + B;
        m_K[2 * i + 1] = std::rotl(A + 2 * B, 9);
    }
    for (unsigned j = 0; j < 4; ++j) {
        for (unsigned x = 0; x < 256; ++x)
            m_T[j][x] = kMds[j][qChain(j, static_cast<std::uint8_t>(x), S, k)];
    }
    m_keyed = true;
}

void clsCrypTwofish::EncryptBlock(std::uint32_t &P0, std::uint32_t &P1, std::uint32_t &P2,
                                  std::uint32_t &P3) const
{
    const auto &K = m_K;
    std::uint32_t R0 = P0 ^ K[0];
    std::uint32_t R1 = P1 ^ K[1];
    std::uint32_t R2 = P2 ^ K[2];
    std::uint32_t R3 = P3 ^ K[3];
#pragma GCC unroll 8
    for (std::size_t r = 0; r < 16; r += 2) {
        std::uint32_t t0 = GFunction(R0);
        std::uint32_t t1 = GFunction(std::rotl(R1, 8));
        R2 = std::rotr(R2 ^ (t0 + t1 + K[2 * r + 8]), 1);
        R3 = std::rotl(R3, 1) ^ (t0 + 2 * t1 + K[2 * r + 9]);
        t0 = GFunction(R2);
        t1 = GFunction(std::rotl(R3, 8));
        R0 = std::rotr(R0 ^ (t0 + t1 + K[2 * r + 10]), 1);
        R1 = std::rotl(R1, 1) ^ (t0 + 2 * t1 + K[2 * r + 11]);
    }
    P0 = R2 ^ K[4];
    P1 = R3 ^ K[5];
    P2 = R0 ^ K[6];
    P3 = R1 ^ K[7];
}

void clsCrypTwofish::DecryptBlock(std::uint32_t &C0, std::uint32_t &C1, std::uint32_t &C2,
                                  std::uint32_t &C3) const
{
    const auto &K = m_K;
    std::uint32_t R2 = C0 ^ K[4];
    std::uint32_t R3 = C1 ^ K[5];
    std::uint32_t R0 = C2 ^ K[6];
    std::uint32_t R1 = C3 ^ K[7];
#pragma GCC unroll 8
    for (std::size_t r = 16; r > 0; r -= 2) {
        std::uint32_t t0 = GFunction(R2);
        std::uint32_t t1 = GFunction(std::rotl(R3, 8));
        R1 = std::rotr(R1 ^ (t0 + 2 * t1 + K[2 * r + 7]), 1);
        R0 = std::rotl(R0, 1) ^ (t0 + t1 + K[2 * r + 6]);
        t0 = GFunction(R0);
        t1 = GFunction(std::rotl(R1, 8));
        R3 = std::rotr(R3 ^ (t0 + 2 * t1 + K[2 * r + 5]), 1);
        R2 = std::rotl(R2, 1) ^ (t0 + t1 + K[2 * r + 4]);
    }
    C0 = R0 ^ K[0];
    C1 = R1 ^ K[1];
    C2 = R2 ^ K[2];
    C3 = R3 ^ K[3];
}

template class EnvelopeCipher<clsCrypTwofish, 16, std::endian::little>;

} // namespace ciphers
