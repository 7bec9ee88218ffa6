// Serpent over eight blocks at once, four in each SSE2 register, which every x86-64
// processor has.

#include "SerpentBlocks.h"

#include "SerpentRounds.h"

#include <emmintrin.h>

namespace {

// The SSE2 primitives that Wide turns into cipher words: its Rotl is built from Shl, Shr and Or,
// and its Load and Store transpose through the 32- and 64-bit unpacks.
struct Sse2
{
    using Word = __m128i;
    // Four 32-bit lanes per register, one block per lane.
    static constexpr std::size_t kBlocks = 4;

    static Word Xor(Word a, Word b) { return _mm_xor_si128(a, b); }
    static Word And(Word a, Word b) { return _mm_and_si128(a, b); }
    static Word Or(Word a, Word b) { return _mm_or_si128(a, b); }
    template<int N> static Word Shl(Word a) { return _mm_slli_epi32(a, N); }
    template<int N> static Word Shr(Word a) { return _mm_srli_epi32(a, N); }
    static Word Splat(std::uint32_t k) { return _mm_set1_epi32(static_cast<int>(k)); }
    static Word Lo32(Word a, Word b) { return _mm_unpacklo_epi32(a, b); }
    static Word Hi32(Word a, Word b) { return _mm_unpackhi_epi32(a, b); }
    static Word Lo64(Word a, Word b) { return _mm_unpacklo_epi64(a, b); }
    static Word Hi64(Word a, Word b) { return _mm_unpackhi_epi64(a, b); }
    // The loads and stores are unaligned, so the caller's buffers need no alignment.
    static Word Load(const std::uint8_t *p)
    {
        return _mm_loadu_si128(reinterpret_cast<const Word *>(p));
    }
    static void Store(Word w, std::uint8_t *p) { _mm_storeu_si128(reinterpret_cast<Word *>(p), w); }
};

using Blocks = serpent_rounds::Pair<serpent_rounds::Wide<Sse2>>;

} // namespace

void SerpentBlocks::encryptSse2(const std::uint32_t *keys, const std::uint8_t *in,
                                std::uint8_t *out, std::size_t blocks)
{
    // A Pair of Wide<Sse2> makes groups of eight blocks, 128 bytes. A run that is not a multiple
    // of eight ends with a zero-filled group of its own.
    serpent_rounds::runBlocks<Blocks, true>(keys, in, out, blocks);
}

void SerpentBlocks::decryptSse2(const std::uint32_t *keys, const std::uint8_t *in,
                                std::uint8_t *out, std::size_t blocks)
{
    serpent_rounds::runBlocks<Blocks, false>(keys, in, out, blocks);
}
