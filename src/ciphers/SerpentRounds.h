#pragma once

// The Serpent rounds on words of any width: a word type V::Word holds bit j of one cipher
// word of V::kBlocks blocks side by side (a plain 32-bit word for one block, a 128-bit
// register for four, a 256-bit one for eight), and V supplies the operations on it.
//
// Every file that includes this compiles it for its own instruction set: everything here
// has internal linkage, so no function compiled with wider instructions can stand in for
// another file's copy. For the same reason nothing here uses the standard library's
// functions.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {
namespace serpent_rounds {

using SboxTable = std::uint8_t[16];

constexpr SboxTable kSboxes[8] = {
    {3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12},
    {15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4},
    {8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2},
    {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14},
    {1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13},
    {15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1},
    {7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0},
    {1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6},
};

// Each output bit of a 4-bit S-box as an exclusive or of products of its input bits (its
// algebraic normal form): bit m of forms[inverse][box][k] says whether the product of the
// inputs named by the bits of m is a term of output bit k. Applied to whole words, this
// is the S-box on every bit position at once.
struct NormalForms
{
    std::uint16_t forms[2][8][4];
};

constexpr NormalForms makeNormalForms()
{
    NormalForms n {};
    for (unsigned inverse = 0; inverse < 2; ++inverse) {
        for (unsigned box = 0; box < 8; ++box) {
            unsigned table[16] = {};
            for (unsigned x = 0; x < 16; ++x) {
                if (inverse)
                    table[kSboxes[box][x]] = x;
                else
                    table[x] = kSboxes[box][x];
            }
            for (unsigned k = 0; k < 4; ++k) {
                unsigned a[16] = {};
                for (unsigned x = 0; x < 16; ++x)
                    a[x] = (table[x] >> k) & 1u;
                for (unsigned bit = 1; bit < 16; bit <<= 1) {
                    for (unsigned x = 0; x < 16; ++x) {
                        if (x & bit)
                            a[x] ^= a[x ^ bit];
                    }
                }
                for (unsigned m = 0; m < 16; ++m)
                    n.forms[inverse][box][k] |= static_cast<std::uint16_t>(a[m] << m);
            }
        }
    }
    return n;
}

constexpr NormalForms kNormalForms = makeNormalForms();

// The products named by the bits of a normal form other than the constant, in order.
struct Terms
{
    std::size_t products[15];
    std::size_t count;
};

constexpr Terms termsOf(std::uint16_t form)
{
    Terms t {};
    for (std::size_t m = 1; m < 16; ++m) {
        if ((form >> m) & 1u)
            t.products[t.count++] = m;
    }
    return t;
}

// The exclusive or of products First to First + Count - 1 of the form, as a balanced
// tree: the rounds are bound by their latency, and a chain would be Count - 1 deep.
template<class V, std::uint16_t Form, std::size_t First, std::size_t Count>
[[gnu::always_inline]] inline typename V::Word xorOf(const typename V::Word (&m)[16])
{
    constexpr Terms kTerms = termsOf(Form);
    if constexpr (Count == 1)
        return m[kTerms.products[First]];
    else
        return V::Xor(xorOf<V, Form, First, Count / 2>(m),
                      xorOf<V, Form, First + Count / 2, Count - Count / 2>(m));
}

// One output bit: the exclusive or of its products, complemented when the form has the
// constant term. A bijective S-box has no constant output bit, so there is a product.
template<class V, std::uint16_t Form>
[[gnu::always_inline]] inline typename V::Word output(const typename V::Word (&m)[16])
{
    constexpr std::size_t kCount = termsOf(Form).count;
    static_assert(kCount > 0);
    const typename V::Word acc = xorOf<V, Form, 0, kCount>(m);
    if constexpr ((Form & 1u) != 0)
        return V::Not(acc);
    else
        return acc;
}

// S-box Box (its inverse with Inverse) on the four words: bit i of the S-box input is
// word i, for every bit position at once.
template<class V, bool Inverse, std::size_t Box>
[[gnu::always_inline]] inline void sbox(typename V::Word (&x)[4])
{
    using W = typename V::Word;
    W m[16];
    m[1] = x[0];
    m[2] = x[1];
    m[3] = V::And(x[0], x[1]);
    m[4] = x[2];
    m[5] = V::And(x[0], x[2]);
    m[6] = V::And(x[1], x[2]);
    m[7] = V::And(m[3], x[2]);
    m[8] = x[3];
    m[9] = V::And(x[0], x[3]);
    m[10] = V::And(x[1], x[3]);
    m[11] = V::And(m[3], x[3]);
    m[12] = V::And(x[2], x[3]);
    m[13] = V::And(m[5], x[3]);
    m[14] = V::And(m[6], x[3]);
    m[15] = V::And(m[7], x[3]);
    x[0] = output<V, kNormalForms.forms[Inverse][Box][0]>(m);
    x[1] = output<V, kNormalForms.forms[Inverse][Box][1]>(m);
    x[2] = output<V, kNormalForms.forms[Inverse][Box][2]>(m);
    x[3] = output<V, kNormalForms.forms[Inverse][Box][3]>(m);
}

template<class V> [[gnu::always_inline]] inline void linearTransform(typename V::Word (&x)[4])
{
    x[0] = V::template Rotl<13>(x[0]);
    x[2] = V::template Rotl<3>(x[2]);
    x[1] = V::Xor(x[1], V::Xor(x[0], x[2]));
    x[3] = V::Xor(x[3], V::Xor(x[2], V::template Shl<3>(x[0])));
    x[1] = V::template Rotl<1>(x[1]);
    x[3] = V::template Rotl<7>(x[3]);
    x[0] = V::Xor(x[0], V::Xor(x[1], x[3]));
    x[2] = V::Xor(x[2], V::Xor(x[3], V::template Shl<7>(x[1])));
    x[0] = V::template Rotl<5>(x[0]);
    x[2] = V::template Rotl<22>(x[2]);
}

template<class V>
[[gnu::always_inline]] inline void inverseLinearTransform(typename V::Word (&x)[4])
{
    x[2] = V::template Rotl<32 - 22>(x[2]);
    x[0] = V::template Rotl<32 - 5>(x[0]);
    x[2] = V::Xor(x[2], V::Xor(x[3], V::template Shl<7>(x[1])));
    x[0] = V::Xor(x[0], V::Xor(x[1], x[3]));
    x[3] = V::template Rotl<32 - 7>(x[3]);
    x[1] = V::template Rotl<32 - 1>(x[1]);
    x[3] = V::Xor(x[3], V::Xor(x[2], V::template Shl<3>(x[0])));
    x[1] = V::Xor(x[1], V::Xor(x[0], x[2]));
    x[2] = V::template Rotl<32 - 3>(x[2]);
    x[0] = V::template Rotl<32 - 13>(x[0]);
}

template<class V>
[[gnu::always_inline]] inline void keyMix(typename V::Word (&x)[4], const typename V::Word *k)
{
    for (std::size_t j = 0; j < 4; ++j)
        x[j] = V::Xor(x[j], k[j]);
}

// One round with S-box Box, the linear transformation included or not.
template<class V, std::size_t Box, bool Transform>
[[gnu::always_inline]] inline void encipherRound(typename V::Word (&x)[4],
                                                 const typename V::Word *key)
{
    keyMix<V>(x, key);
    sbox<V, false, Box>(x);
    if constexpr (Transform)
        linearTransform<V>(x);
}

// Eight rounds from round 8 * octet, S-boxes 0 to 7; the very last round has no linear
// transformation.
template<class V, bool LastOctet, std::size_t... box>
[[gnu::always_inline]] inline void encipherOctet(typename V::Word (&x)[4],
                                                 const typename V::Word *keys,
                                                 std::index_sequence<box...>)
{
    (encipherRound<V, box, !(LastOctet && box == 7)>(x, keys + 4 * box), ...);
}

// A round backwards with the inverse of S-box Box; the round key and the inverse linear
// transformation come first unless this is the very last round.
template<class V, std::size_t Box, bool Transform>
[[gnu::always_inline]] inline void decipherRound(typename V::Word (&x)[4],
                                                 const typename V::Word *keyAbove)
{
    if constexpr (Transform) {
        keyMix<V>(x, keyAbove);
        inverseLinearTransform<V>(x);
    }
    sbox<V, true, Box>(x);
}

// Rounds 8 * octet + 7 down to 8 * octet (inverse S-boxes 7 to 0); the key of the round
// below is mixed by the caller.
template<class V, bool LastOctet, std::size_t... down>
[[gnu::always_inline]] inline void decipherOctet(typename V::Word (&x)[4],
                                                 const typename V::Word *keys,
                                                 std::index_sequence<down...>)
{
    (decipherRound<V, 7 - down, !(LastOctet && down == 0)>(x, keys + 4 * (8 - down)), ...);
}

// The 32 rounds on V::kBlocks blocks, under the 33 round keys as words of V.
template<class V>
[[gnu::always_inline]] inline void encipher(typename V::Word (&x)[4], const typename V::Word *keys)
{
    constexpr auto kOctet = std::make_index_sequence<8>();
    for (std::size_t octet = 0; octet < 3; ++octet)
        encipherOctet<V, false>(x, keys + 32 * octet, kOctet);
    encipherOctet<V, true>(x, keys + 96, kOctet);
    keyMix<V>(x, keys + 128);
}

template<class V>
[[gnu::always_inline]] inline void decipher(typename V::Word (&x)[4], const typename V::Word *keys)
{
    constexpr auto kOctet = std::make_index_sequence<8>();
    keyMix<V>(x, keys + 128);
    decipherOctet<V, true>(x, keys + 96, kOctet);
    for (std::size_t octet = 3; octet-- > 0;)
        decipherOctet<V, false>(x, keys + 32 * octet, kOctet);
    keyMix<V>(x, keys);
}

// One group of V::kBlocks blocks.
template<class V, bool Encipher>
[[gnu::always_inline]] inline void runGroup(const typename V::Word *keys, const std::uint8_t *in,
                                            std::uint8_t *out)
{
    typename V::Word x[4];
    V::Load(in, x);
    if constexpr (Encipher)
        encipher<V>(x, keys);
    else
        decipher<V>(x, keys);
    V::Store(x, out);
}

// A SIMD register of P::kBlocks 32-bit lanes, four lanes per 128 bits, on the primitive
// operations P names. Loading takes P::kBlocks blocks, one 128-bit part of a register per
// block, and exchanges lanes within each part so that register j holds cipher word j of
// every block: word j of a block is its bytes 12 - 4j to 15 - 4j, least significant
// first, which is lane 3 - j of the block's part. The same exchange takes them back.
template<class P> struct Wide
{
    using Word = typename P::Word;
    static constexpr std::size_t kBlocks = P::kBlocks;

    static Word Xor(Word a, Word b) { return P::Xor(a, b); }
    static Word And(Word a, Word b) { return P::And(a, b); }
    static Word Not(Word a) { return P::Xor(a, P::Splat(~0u)); }
    template<int N> static Word Shl(Word a) { return P::template Shl<N>(a); }
    template<int N> static Word Rotl(Word a)
    {
        return P::Or(P::template Shl<N>(a), P::template Shr<32 - N>(a));
    }
    static Word Splat(std::uint32_t k) { return P::Splat(k); }

    static void transpose(Word (&r)[4])
    {
        const Word ab0 = P::Lo32(r[0], r[1]);
        const Word cd0 = P::Lo32(r[2], r[3]);
        const Word ab2 = P::Hi32(r[0], r[1]);
        const Word cd2 = P::Hi32(r[2], r[3]);
        r[0] = P::Lo64(ab0, cd0);
        r[1] = P::Hi64(ab0, cd0);
        r[2] = P::Lo64(ab2, cd2);
        r[3] = P::Hi64(ab2, cd2);
    }
    static void Load(const std::uint8_t *p, Word (&x)[4])
    {
        Word r[4];
        for (std::size_t i = 0; i < 4; ++i)
            r[i] = P::Load(p + i * sizeof(Word));
        transpose(r);
        for (std::size_t j = 0; j < 4; ++j)
            x[j] = r[3 - j];
    }
    static void Store(const Word (&x)[4], std::uint8_t *p)
    {
        Word r[4] = {x[3], x[2], x[1], x[0]};
        transpose(r);
        for (std::size_t i = 0; i < 4; ++i)
            P::Store(r[i], p + i * sizeof(Word));
    }
};

// Two words of V taken as one, for twice the blocks: the rounds of one are bound by their
// latency, and the other's fill the gaps.
template<class V> struct Pair
{
    struct Word
    {
        typename V::Word a;
        typename V::Word b;
    };
    static constexpr std::size_t kBlocks = 2 * V::kBlocks;

    [[gnu::always_inline]] static Word Xor(Word x, Word y)
    {
        return {V::Xor(x.a, y.a), V::Xor(x.b, y.b)};
    }
    [[gnu::always_inline]] static Word And(Word x, Word y)
    {
        return {V::And(x.a, y.a), V::And(x.b, y.b)};
    }
    [[gnu::always_inline]] static Word Not(Word x) { return {V::Not(x.a), V::Not(x.b)}; }
    template<int N> [[gnu::always_inline]] static Word Shl(Word x)
    {
        return {V::template Shl<N>(x.a), V::template Shl<N>(x.b)};
    }
    template<int N> [[gnu::always_inline]] static Word Rotl(Word x)
    {
        return {V::template Rotl<N>(x.a), V::template Rotl<N>(x.b)};
    }
    [[gnu::always_inline]] static Word Splat(std::uint32_t k) { return {V::Splat(k), V::Splat(k)}; }
    [[gnu::always_inline]] static void Load(const std::uint8_t *p, Word (&x)[4])
    {
        typename V::Word a[4];
        typename V::Word b[4];
        V::Load(p, a);
        V::Load(p + 16 * V::kBlocks, b);
        for (std::size_t j = 0; j < 4; ++j)
            x[j] = {a[j], b[j]};
    }
    [[gnu::always_inline]] static void Store(const Word (&x)[4], std::uint8_t *p)
    {
        const typename V::Word a[4] = {x[0].a, x[1].a, x[2].a, x[3].a};
        const typename V::Word b[4] = {x[0].b, x[1].b, x[2].b, x[3].b};
        V::Store(a, p);
        V::Store(b, p + 16 * V::kBlocks);
    }
};

// Enciphers or deciphers `blocks` blocks of 16 bytes, each alone, V::kBlocks at a time;
// a last, smaller group goes through a zero-filled group of its own.
template<class V, bool Encipher>
void runBlocks(const std::uint32_t *roundKeys, const std::uint8_t *in, std::uint8_t *out,
               std::size_t blocks)
{
    using W = typename V::Word;
    constexpr std::size_t kGroup = 16 * V::kBlocks;
    W keys[132];
    for (std::size_t i = 0; i < 132; ++i)
        keys[i] = V::Splat(roundKeys[i]);
    for (std::size_t done = 0; done < blocks; done += V::kBlocks) {
        const std::size_t rest = blocks - done < V::kBlocks ? 16 * (blocks - done) : 0;
        const std::uint8_t *from = in + 16 * done;
        std::uint8_t *to = out + 16 * done;
        std::uint8_t group[kGroup];
        if (rest != 0) {
            std::memset(group, 0, kGroup);
            std::memcpy(group, from, rest);
            from = group;
            to = group;
        }
        runGroup<V, Encipher>(keys, from, to);
        if (rest != 0)
            std::memcpy(out + 16 * done, group, rest);
    }
}

} // namespace serpent_rounds
} // namespace
