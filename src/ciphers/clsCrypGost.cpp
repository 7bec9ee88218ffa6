#include "clsCrypGost.h"

#include <bit>
#include <stdexcept>

namespace ciphers {

namespace {

constexpr std::uint8_t Q[8][16] = {
    {6, 5, 1, 7, 14, 0, 4, 10, 11, 9, 3, 13, 8, 12, 2, 15},
    {14, 13, 9, 0, 8, 10, 12, 4, 7, 15, 6, 11, 3, 1, 5, 2},
    {6, 5, 1, 7, 2, 4, 10, 0, 11, 13, 14, 3, 8, 12, 15, 9},
    {8, 7, 3, 9, 6, 4, 14, 5, 2, 13, 0, 12, 1, 11, 10, 15},
    {10, 9, 6, 11, 5, 1, 8, 4, 0, 13, 7, 2, 14, 3, 15, 12},
    {5, 3, 0, 6, 11, 13, 4, 14, 10, 7, 1, 12, 2, 8, 15, 9},
    {2, 1, 12, 3, 11, 13, 15, 7, 10, 6, 9, 14, 0, 8, 4, 5},
    {6, 5, 1, 7, 8, 9, 4, 2, 15, 3, 13, 12, 10, 14, 11, 0},
};

// The byte substitutions T10, T32, T54 and T76, each already moved to the byte of the
// result it lands in and rotated left by 11, so that a round is four lookups.
struct RoundTables
{
    // plain[pair][x]: the substitution of byte x by the pair of rows.
    std::array<std::array<std::uint32_t, 256>, 4> plain;
    // The same, indexed by the byte of the sum itself, with the adjustment of a negative
    // sum folded in (see gostRound): top by s's top byte, which holds the sign; second and
    // third by s's byte, plus 256 when s is negative.
    std::array<std::uint32_t, 256> top;
    std::array<std::uint32_t, 512> second;
    std::array<std::uint32_t, 512> third;
};

constexpr RoundTables makeRoundTables()
{
    RoundTables t {};
    for (std::size_t pair = 0; pair < 4; ++pair) {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t byte = Q[2 * pair + 1][i / 16] * 16u + Q[2 * pair][i % 16];
            t.plain[pair][i] = std::rotl(byte << (8 * pair), 11);
        }
    }
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t up = (b + 1) & 0xFF;
        t.top[b] = t.plain[0][b < 0x80 ? b : up];
        t.second[b] = t.plain[1][b];
        t.second[256 + b] = t.plain[1][up];
        t.third[b] = t.plain[2][b];
        t.third[256 + b] = t.plain[2][up];
    }
    return t;
}

constexpr RoundTables kRoundTables = makeRoundTables();

// The low byte of s / 2^shift, s read as signed and the quotient truncated toward zero.
std::uint32_t truncatedByte(std::uint32_t s, int shift)
{
    const std::uint32_t bias = (0u - (s >> 31)) & ((1u << shift) - 1u);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(s + bias) >> shift) & 0xFFu;
}

[[gnu::noinline]] std::uint32_t exactRound(std::uint32_t s)
{
    return kRoundTables.plain[0][truncatedByte(s, 24)] | kRoundTables.plain[1][truncatedByte(s, 16)]
        | kRoundTables.plain[2][truncatedByte(s, 8)] | kRoundTables.plain[3][s & 0xFFu];
}

// The sum s is read as signed, and its upper bytes are taken from s / 2^8, s / 2^16 and
// s / 2^24 truncated toward zero. For a negative s that rounds up: each of those bytes is
// s's own byte plus one whenever a lower bit of s is set, which is so for all three when
// the low byte is not zero. The folded tables rely on that; the rare sum whose low byte
// is zero takes the exact path.
inline std::uint32_t gostRound(std::uint32_t N, std::uint32_t Kj)
{
    const std::uint32_t s = N + Kj;
    if ((s & 0xFFu) == 0) [[unlikely]]
        return exactRound(s);
    const std::uint32_t negative = (s >> 23) & 0x100u;
    return kRoundTables.top[s >> 24] | kRoundTables.second[((s >> 16) & 0xFFu) | negative]
        | kRoundTables.third[((s >> 8) & 0xFFu) | negative] | kRoundTables.plain[3][s & 0xFFu];
}

} // namespace

clsCrypGost::clsCrypGost() = default;

void clsCrypGost::applyKey(const std::string &New_Value)
{
    const std::size_t m = New_Value.size();
    for (std::size_t j = 0; j < 8; ++j) {
        std::uint32_t word = 0;
        for (std::size_t b = 4; b-- > 0;)
            word = word << 8 | static_cast<unsigned char>(New_Value[(4 * j + b) % m]);
        m_K[j] = word;
    }
}

std::uint32_t clsCrypGost::RoundFunction(std::uint32_t N, std::uint32_t Kj)
{
    return gostRound(N, Kj);
}

void clsCrypGost::EncryptBlock(std::uint32_t &L, std::uint32_t &R) const
{
    const auto &K = m_K;
    std::uint32_t l = L;
    std::uint32_t r = R;
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t j = 0; j < 8; j += 2) {
            r ^= gostRound(l, K[j]);
            l ^= gostRound(r, K[j + 1]);
        }
    }
    for (std::size_t j = 8; j > 0; j -= 2) {
        r ^= gostRound(l, K[j - 1]);
        l ^= gostRound(r, K[j - 2]);
    }
    L = l;
    R = r;
}

void clsCrypGost::DecryptBlock(std::uint32_t &L, std::uint32_t &R) const
{
    const auto &K = m_K;
    std::uint32_t l = L;
    std::uint32_t r = R;
    for (std::size_t j = 0; j < 8; j += 2) {
        l ^= gostRound(r, K[j]);
        r ^= gostRound(l, K[j + 1]);
    }
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t j = 8; j > 0; j -= 2) {
            l ^= gostRound(r, K[j - 1]);
            r ^= gostRound(l, K[j - 2]);
        }
    }
    L = l;
    R = r;
}

} // namespace ciphers
