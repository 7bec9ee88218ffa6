/*
 * DES on 64-bit blocks held as two 32-bit halves, built at compile time from the FIPS 46 tables.
 * The initial and final permutations become nibble-indexed tables whose entries are ORed together,
 * and the S-boxes are merged with P into kSp. applyKey copies kSp for each round with that round's
 * subkey XORed into the index, so a round is eight lookups and no separate key mixing.
 * EncryptBlock runs EnterCore, sixteen rounds and LeaveCore on one block; decryption runs the same
 * rounds with the round tables in reverse, over N blocks side by side.
 */
#include "clsCrypDES.h"

#include <bit>

namespace ciphers {

namespace {

// FIPS 46 tables; bit 1 is the most significant bit of the first byte.
constexpr std::uint8_t IP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7,
};
constexpr std::uint8_t FP[64] = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25,
};
constexpr std::uint8_t P[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};
constexpr std::uint8_t PC1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};
constexpr std::uint8_t PC2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};
// The shifts add up to 28, so after the sixteenth round C and D are back where PC1 left them.
constexpr std::uint8_t Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr std::uint8_t S[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// A 64-bit permutation as 16 tables indexed by one nibble of the input each.
using PermutationTables = std::array<std::array<std::uint64_t, 16>, 16>;

// For each output bit, every value of the input nibble that holds its source bit sets that output
// bit; permute then ORs one entry per nibble. Example: IP[0] = 58 is input index 57, which is
// nibble 14, bit 2 of that nibble, so each v with bit 2 set puts bit 63 into t[14][v].
constexpr PermutationTables makePermutation(const std::uint8_t (&table)[64])
{
    PermutationTables t {};
    for (std::size_t out = 0; out < 64; ++out) {
        const std::size_t in = table[out] - 1u; // 0 = most significant
        const std::size_t nibble = in / 4;
        const unsigned bitInNibble = 3u - static_cast<unsigned>(in % 4);
        for (std::size_t v = 0; v < 16; ++v) {
            if ((v >> bitInNibble) & 1u)
                t[nibble][v] |= std::uint64_t {1} << (63 - out);
        }
    }
    return t;
}

constexpr PermutationTables kInitialPermutation = makePermutation(IP);
constexpr PermutationTables kFinalPermutation = makePermutation(FP);

inline std::uint64_t permute(const PermutationTables &t, std::uint64_t x)
{
    std::uint64_t out = 0;
    for (std::size_t n = 0; n < 16; ++n)
        out |= t[n][(x >> (60 - 4 * n)) & 0xF];
    return out;
}

// The S-boxes with the permutation P folded in: box j, indexed by its six input bits
// (the first of them most significant), gives its four output bits already moved by P.
using SpTables = std::array<std::array<std::uint32_t, 64>, 8>;

constexpr SpTables makeSp()
{
    SpTables sp {};
    for (std::size_t j = 0; j < 8; ++j) {
        for (unsigned x = 0; x < 64; ++x) {
            // The row comes from the first and sixth input bits, the column from the middle four.
            // Example: x = 33 (100001) gives row 3, column 0, entry 48.
            const unsigned row = ((x >> 4) & 2u) | (x & 1u);
            const unsigned column = (x >> 1) & 0xFu;
            // Output bits 4j+1 .. 4j+4 of the S layer, most significant first.
            const std::uint32_t s = std::uint32_t {S[j][16 * row + column]} << (28 - 4 * j);
            std::uint32_t permuted = 0;
            for (std::size_t i = 0; i < 32; ++i) {
                // P[i] counts from 1 at the most significant end, so this reads bit P[i] of s and
                // writes it at output position i + 1.
                if ((s >> (32 - P[i])) & 1u)
                    permuted |= 1u << (31 - i);
            }
            sp[j][x] = permuted;
        }
    }
    return sp;
}

constexpr SpTables kSp = makeSp();

// The expansion E gives box j the bits 4j .. 4j+5 of the half, counted from 1 at the most
// significant end, bit 0 standing for bit 32: bits 27-4j .. 32-4j counted from 0 at the
// least significant end, wrapping round for boxes 0 and 7.
template<unsigned Box> inline std::uint32_t boxInput(std::uint32_t R)
{
    // Example for box 1: shifting R right by 23 keeps bits 23 to 28 counted from the low end,
    // which are bits 4 to 9 counted from the top.
    if constexpr (Box == 0)
        return std::rotl(R, 5) & 0x3Fu;
    else if constexpr (Box == 7)
        return std::rotl(R, 1) & 0x3Fu;
    else
        return (R >> (27 - 4 * Box)) & 0x3Fu;
}

} // namespace

clsCrypDES::clsCrypDES()
{
    // Eight zero bytes, as an empty key text gives.
    applyKey(std::string());
}

void clsCrypDES::applyKey(const std::string &New_Value)
{
    // The key is the first eight bytes of the key text, with the first byte most significant.
    // Shorter texts are zero-filled, and any bytes after the eighth are ignored.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::uint64_t byte =
            i < New_Value.size() ? static_cast<unsigned char>(New_Value[i]) : 0;
        key |= byte << (56 - 8 * i);
    }
    const auto bit = [](std::uint64_t word, unsigned width, unsigned position) {
        return (word >> (width - position)) & 1u; // position 1 = most significant
    };
    std::uint32_t C = 0;
    std::uint32_t D = 0;
    // PC1 lists no multiple of 8, so the low bit of each key byte never reaches C or D.
    for (unsigned i = 0; i < 28; ++i) {
        C = C << 1 | static_cast<std::uint32_t>(bit(key, 64, PC1[i]));
        D = D << 1 | static_cast<std::uint32_t>(bit(key, 64, PC1[28 + i]));
    }
    const auto rotate28 = [](std::uint32_t x, unsigned n) {
        // A rotation within 28 bits: the mask drops whatever the left shift pushes above bit 27.
        return ((x << n) | (x >> (28 - n))) & 0x0FFFFFFFu;
    };
    for (std::size_t r = 0; r < 16; ++r) {
        C = rotate28(C, Shifts[r]);
        D = rotate28(D, Shifts[r]);
        const std::uint64_t CD = std::uint64_t {C} << 28 | D;
        std::uint64_t K = 0;
        // K is the 48-bit subkey, with PC2's first entry in its most significant bit.
        for (unsigned j = 0; j < 48; ++j)
            K = K << 1 | bit(CD, 56, PC2[j]);
        for (unsigned box = 0; box < 8; ++box) {
            // Box 0 takes K's top six bits, 47 to 42, and box 7 takes its lowest six.
            const auto group = static_cast<std::uint32_t>((K >> (42 - 6 * box)) & 0x3F);
            for (std::uint32_t x = 0; x < 64; ++x)
                m_rounds[r][box][x] = kSp[box][x ^ group];
        }
    }
}

// f(R, K) for the round whose tables (the key folded in) are given. The eight lookups are
// combined as a tree: left to itself the compiler makes a chain of eight, the round's
// longest path.
inline std::uint32_t clsCrypDES::roundFunction(const RoundTables &t, std::uint32_t R)
{
    const auto Kept = CipherEnvelope::Kept;
    const std::uint32_t a = Kept(t[0][boxInput<0>(R)] ^ t[1][boxInput<1>(R)]);
    const std::uint32_t b = Kept(t[2][boxInput<2>(R)] ^ t[3][boxInput<3>(R)]);
    const std::uint32_t c = Kept(t[4][boxInput<4>(R)] ^ t[5][boxInput<5>(R)]);
    const std::uint32_t d = Kept(t[6][boxInput<6>(R)] ^ t[7][boxInput<7>(R)]);
    return Kept(a ^ b) ^ Kept(c ^ d);
}

void clsCrypDES::EnterCore(std::uint32_t &L, std::uint32_t &R)
{
    const std::uint64_t in = permute(kInitialPermutation, std::uint64_t {L} << 32 | R);
    L = static_cast<std::uint32_t>(in >> 32);
    R = static_cast<std::uint32_t>(in);
}

void clsCrypDES::LeaveCore(std::uint32_t &L, std::uint32_t &R)
{
    const std::uint64_t out = permute(kFinalPermutation, std::uint64_t {L} << 32 | R);
    L = static_cast<std::uint32_t>(out >> 32);
    R = static_cast<std::uint32_t>(out);
}

void clsCrypDES::EncryptCore(std::uint32_t &L, std::uint32_t &R) const
{
    std::uint32_t l = L;
    std::uint32_t r = R;
    // Two rounds per pass, so the halves trade roles instead of being swapped.
    for (std::size_t k = 0; k < 16; k += 2) {
        l ^= roundFunction(m_rounds[k], r);
        r ^= roundFunction(m_rounds[k + 1], l);
    }
    // The pre-output is R followed by L.
    L = r;
    R = l;
}

void clsCrypDES::EncryptBlock(std::uint32_t &L, std::uint32_t &R) const
{
    EnterCore(L, R);
    EncryptCore(L, R);
    LeaveCore(L, R);
}

void clsCrypDES::DecryptBlock(std::uint32_t &L, std::uint32_t &R) const
{
    // A single block runs through the lane path with N = 1, so single and grouped decryption share
    // the same steps.
    std::array<Block, 1> one {{{L, R}}};
    decipherLanes(one);
    L = one[0][0];
    R = one[0][1];
}

void clsCrypDES::DecryptBlocks(std::array<Block, kDecipherLanes> &blocks) const
{
    decipherLanes(blocks);
}

// The rounds with the subkeys in reverse order, each taken by every block before the next.
template<std::size_t N> void clsCrypDES::decipherLanes(std::array<Block, N> &blocks) const
{
    std::array<std::uint32_t, N> l;
    std::array<std::uint32_t, N> r;
    CipherEnvelope::EachLane<N>([&](auto b) {
        EnterCore(blocks[b][0], blocks[b][1]);
        l[b] = blocks[b][0];
        r[b] = blocks[b][1];
    });
    // k runs 16, 14, ..., 2, so the tables are used from round 15 down to round 0. The halves
    // enter in the swapped order EncryptCore left them in, which lets the same Feistel step undo
    // each round: l ^= f(K15, r) gives back the r held before the last encryption round.
    for (std::size_t k = 16; k > 0; k -= 2) {
        CipherEnvelope::EachLane<N>([&](auto b) { l[b] ^= roundFunction(m_rounds[k - 1], r[b]); });
        CipherEnvelope::EachLane<N>([&](auto b) { r[b] ^= roundFunction(m_rounds[k - 2], l[b]); });
    }
    CipherEnvelope::EachLane<N>([&](auto b) {
        // The halves are swapped back, as in EncryptCore, before the final permutation.
        blocks[b][0] = r[b];
        blocks[b][1] = l[b];
        LeaveCore(blocks[b][0], blocks[b][1]);
    });
}

// Instantiated in this file, where roundFunction and decipherLanes are defined, so the envelope
// loops can inline them.
template class EnvelopeCipher<clsCrypDES, 8>;

} // namespace ciphers
