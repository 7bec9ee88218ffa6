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
    // The three upper pairs again, one table after the other, each with a 257th entry equal
    // to its first: table[pair * 257 + x + 1] is the substitution of byte x + 1 (mod 256),
    // so that the adjustment of a negative sum (see the rounds) is a shift of the start.
    std::array<std::uint32_t, 3 * 257> upper;
    // The top pair indexed by the top byte of the sum itself, whose sign says whether to
    // add one, as it does whenever the low byte is not zero.
    std::array<std::uint32_t, 256> top;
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
    for (std::size_t pair = 0; pair < 3; ++pair) {
        for (std::size_t i = 0; i <= 256; ++i)
            t.upper[pair * 257 + i] = t.plain[pair][i & 0xFF];
    }
    for (std::size_t b = 0; b < 256; ++b)
        t.top[b] = t.plain[0][b < 0x80 ? b : (b + 1) & 0xFF];
    return t;
}

constexpr RoundTables kRoundTables = makeRoundTables();

// The byte of s at bit `shift`, as an index.
inline std::size_t byteAt(std::uint32_t s, int shift)
{
    return (s >> shift) & 0xFFu;
}

// The sum s is read as signed, and its upper bytes are taken from s / 2^24, s / 2^16 and
// s / 2^8 truncated toward zero. For a negative s that quotient is floor((s - 1) / 2^k) + 1:
// each upper byte is the byte of s - 1, plus one. The byte of s itself is the byte of s - 1
// whenever the low byte of s is not zero, the usual case; u is s or s - 1 accordingly.
inline std::uint32_t roundOf(std::uint32_t s, std::uint32_t u)
{
    const std::uint32_t *const upper = kRoundTables.upper.data() + (s >> 31);
    return upper[u >> 24] | upper[257 + byteAt(u, 16)] | upper[514 + byteAt(u, 8)]
        | kRoundTables.plain[3][s & 0xFFu];
}

// Any sum, with no branch: for the rounds of several blocks at once.
inline std::uint32_t exactRound(std::uint32_t s)
{
    return roundOf(s, s - (s >> 31));
}

[[gnu::noinline]] std::uint32_t rareRound(std::uint32_t s)
{
    return exactRound(s);
}

// R ^ F(N + Kj) by the shortest path, for the chained rounds of one block, whose speed is
// their latency. The low byte of the sum is N's low byte plus Kj's, so its substitution
// comes from a table made for the key word (low), looked up from N before the sum is
// known and brought into R at once. The other three lookups take one operation each from
// the sum (the third byte two without BMI1): the top pair's table holds the sign; the two middle
// pairs are read from a start chosen by the sign as the addition leaves it. The four occupy
// separate bits, so OR and XOR combine them alike, in a tree rather than a chain; the rare sum
// whose low byte is zero takes the exact path.
template<ByteExtract::Way Way>
[[gnu::always_inline]] inline std::uint32_t gostStep(std::uint32_t R, std::uint32_t N,
                                                     std::uint32_t Kj, const std::uint32_t *low)
{
    const std::uint32_t *upper = kRoundTables.upper.data();
    std::uint32_t s = N;
#if defined(__x86_64__)
    const std::uint32_t *const shifted = upper + 1;
    asm("addl %[k], %[s]\n\tcmovs %[shifted], %[upper]"
        : [s] "+r"(s), [upper] "+r"(upper)
        : [k] "r"(Kj), [shifted] "r"(shifted)
        : "cc");
#else
    s += Kj;
    upper += s >> 31;
#endif
    if ((s & 0xFFu) == 0) [[unlikely]]
        return R ^ rareRound(s);
    const std::uint32_t early = CipherEnvelope::Kept(R ^ low[N & 0xFFu]);
    const std::uint32_t top = kRoundTables.top[ByteExtract::Byte<Way, 24>(s)];
    const std::uint32_t middle =
        upper[514 + ByteExtract::Byte<Way, 8>(s)] ^ upper[257 + ByteExtract::Byte<Way, 16>(s)];
    return CipherEnvelope::Kept(early ^ top) ^ CipherEnvelope::Kept(middle);
}

} // namespace

clsCrypGost::clsCrypGost()
    : m_extract(ByteExtract::Fastest())
{
    fillLowTables();
}

void clsCrypGost::setExtract(ByteExtract::Way way)
{
    ByteExtract::Check(way);
    m_extract = way;
}

void clsCrypGost::applyKey(const std::string &New_Value)
{
    const std::size_t m = New_Value.size();
    for (std::size_t j = 0; j < 8; ++j) {
        std::uint32_t word = 0;
        for (std::size_t b = 4; b-- > 0;)
            word = word << 8 | static_cast<unsigned char>(New_Value[(4 * j + b) % m]);
        m_K[j] = word;
    }
    fillLowTables();
}

void clsCrypGost::fillLowTables()
{
    for (std::size_t j = 0; j < 8; ++j) {
        for (std::size_t x = 0; x < 256; ++x)
            m_low[j][x] = kRoundTables.plain[3][(x + m_K[j]) & 0xFFu];
    }
}

std::uint32_t clsCrypGost::RoundFunction(std::uint32_t N, std::uint32_t Kj)
{
    return exactRound(N + Kj);
}

void clsCrypGost::EncryptBlock(std::uint32_t &L, std::uint32_t &R) const
{
    if (m_extract == ByteExtract::Way::Bmi)
        runBlock<ByteExtract::Way::Bmi, true>(L, R);
    else
        runBlock<ByteExtract::Way::Shifts, true>(L, R);
}

void clsCrypGost::DecryptBlock(std::uint32_t &L, std::uint32_t &R) const
{
    if (m_extract == ByteExtract::Way::Bmi)
        runBlock<ByteExtract::Way::Bmi, false>(L, R);
    else
        runBlock<ByteExtract::Way::Shifts, false>(L, R);
}

// Enciphering takes the key words 0-7 three times, then 7-0; deciphering the reverse.
template<ByteExtract::Way Way, bool Encipher>
void clsCrypGost::runBlock(std::uint32_t &L, std::uint32_t &R) const
{
    std::uint32_t l = L;
    std::uint32_t r = R;
    const auto pair = [&](std::size_t first, std::size_t second) {
        if constexpr (Encipher) {
            r = gostStep<Way>(r, l, m_K[first], m_low[first].data());
            l = gostStep<Way>(l, r, m_K[second], m_low[second].data());
        } else {
            l = gostStep<Way>(l, r, m_K[first], m_low[first].data());
            r = gostStep<Way>(r, l, m_K[second], m_low[second].data());
        }
    };
    const auto forwards = [&] {
        for (std::size_t j = 0; j < 8; j += 2)
            pair(j, j + 1);
    };
    const auto backwards = [&] {
        for (std::size_t j = 8; j > 0; j -= 2)
            pair(j - 1, j - 2);
    };
    if constexpr (Encipher) {
        for (int pass = 0; pass < 3; ++pass)
            forwards();
        backwards();
    } else {
        forwards();
        for (int pass = 0; pass < 3; ++pass)
            backwards();
    }
    L = l;
    R = r;
}

void clsCrypGost::DecryptBlocks(std::array<Block, kDecipherLanes> &blocks) const
{
    decipherLanes(blocks);
}

template<std::size_t N> void clsCrypGost::decipherLanes(std::array<Block, N> &blocks) const
{
    const auto &K = m_K;
    std::array<std::uint32_t, N> l;
    std::array<std::uint32_t, N> r;
    CipherEnvelope::EachLane<N>([&](auto b) {
        l[b] = blocks[b][0];
        r[b] = blocks[b][1];
    });
    // The steps of DecryptBlock, each taken by every block before the next step.
    const auto step = [&](std::uint32_t k1, std::uint32_t k2) {
        CipherEnvelope::EachLane<N>([&](auto b) { l[b] ^= exactRound(r[b] + k1); });
        CipherEnvelope::EachLane<N>([&](auto b) { r[b] ^= exactRound(l[b] + k2); });
    };
    for (std::size_t j = 0; j < 8; j += 2)
        step(K[j], K[j + 1]);
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t j = 8; j > 0; j -= 2)
            step(K[j - 1], K[j - 2]);
    }
    CipherEnvelope::EachLane<N>([&](auto b) {
        blocks[b][0] = l[b];
        blocks[b][1] = r[b];
    });
}

template class EnvelopeCipher<clsCrypGost, 8>;

} // namespace ciphers
