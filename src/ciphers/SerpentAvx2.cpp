// Serpent over sixteen blocks at once, eight in each AVX2 register. This file alone is
// compiled for AVX2, and is reached only on a processor that has it; its 256-bit
// registers are two 128-bit parts, holding blocks 0, 2, 4, 6 and 1, 3, 5, 7.

#include "SerpentBlocks.h"

#include "SerpentRounds.h"

#include <immintrin.h>

namespace {

struct Avx2
{
    using Word = __m256i;
    static constexpr std::size_t kBlocks = 8;

    static Word Xor(Word a, Word b) { return _mm256_xor_si256(a, b); }
    static Word And(Word a, Word b) { return _mm256_and_si256(a, b); }
    static Word Or(Word a, Word b) { return _mm256_or_si256(a, b); }
    template<int N> static Word Shl(Word a) { return _mm256_slli_epi32(a, N); }
    template<int N> static Word Shr(Word a) { return _mm256_srli_epi32(a, N); }
    static Word Splat(std::uint32_t k) { return _mm256_set1_epi32(static_cast<int>(k)); }
    static Word Lo32(Word a, Word b) { return _mm256_unpacklo_epi32(a, b); }
    static Word Hi32(Word a, Word b) { return _mm256_unpackhi_epi32(a, b); }
    static Word Lo64(Word a, Word b) { return _mm256_unpacklo_epi64(a, b); }
    static Word Hi64(Word a, Word b) { return _mm256_unpackhi_epi64(a, b); }
    static Word Load(const std::uint8_t *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const Word *>(p));
    }
    static void Store(Word w, std::uint8_t *p)
    {
        _mm256_storeu_si256(reinterpret_cast<Word *>(p), w);
    }
};

using Blocks = serpent_rounds::Pair<serpent_rounds::Wide<Avx2>>;

} // namespace

void SerpentBlocks::encryptAvx2(const std::uint32_t *keys, const std::uint8_t *in,
                                std::uint8_t *out, std::size_t blocks)
{
    serpent_rounds::runBlocks<Blocks, true>(keys, in, out, blocks);
}

void SerpentBlocks::decryptAvx2(const std::uint32_t *keys, const std::uint8_t *in,
                                std::uint8_t *out, std::size_t blocks)
{
    serpent_rounds::runBlocks<Blocks, false>(keys, in, out, blocks);
}
