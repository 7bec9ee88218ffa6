/*
 * Builds Serpent's round keys and sends runs of blocks to the kernel a caller names. Schedule
 * expands the key one block at a time through the Portable operations, with anySbox picking the
 * S-box by a number known only at run time. Chosen and Available ask the processor once whether it
 * has AVX2 and keep the answer. runner turns a kernel and a direction into a function pointer,
 * which Encrypt and Decrypt call with the 132 round-key words. On builds other than x86-64, every
 * kernel runs the portable rounds.
 */
#include "SerpentBlocks.h"

#include "SerpentRounds.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// One block in a plain 32-bit word per cipher word.
struct Portable
{
    using Word = std::uint32_t;
    // With one block per group, runBlocks never takes its zero-filled path, because blocks - done
    // is at least one inside its loop.
    static constexpr std::size_t kBlocks = 1;

    static Word Xor(Word a, Word b) { return a ^ b; }
    static Word And(Word a, Word b) { return a & b; }
    static Word Not(Word a) { return ~a; }
    template<int N> static Word Shl(Word a) { return a << N; }
    template<int N> static Word Rotl(Word a) { return std::rotl(a, N); }
    static Word Splat(std::uint32_t k) { return k; }

    static std::uint32_t getLE(const std::uint8_t *p)
    {
        return std::uint32_t {p[0]} | std::uint32_t {p[1]} << 8 | std::uint32_t {p[2]} << 16
            | std::uint32_t {p[3]} << 24;
    }
    static void putLE(std::uint32_t w, std::uint8_t *p)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(w >> (8 * i));
    }
    // Word j is read from bytes 12 - 4j to 15 - 4j, so x[0] comes from bytes 12 to 15 and x[3]
    // from bytes 0 to 3, the same order Wide's loads give.
    static void Load(const std::uint8_t *p, Word (&x)[4])
    {
        for (std::size_t j = 0; j < 4; ++j)
            x[j] = getLE(p + 12 - 4 * j);
    }
    static void Store(const Word (&x)[4], std::uint8_t *p)
    {
        for (std::size_t j = 0; j < 4; ++j)
            putLE(x[j], p + 12 - 4 * j);
    }
};

// The S-box of a number known only at run time (the key schedule's).
void anySbox(std::size_t box, std::uint32_t (&x)[4])
{
    using serpent_rounds::sbox;
    // The S-box number is a template argument, so a number known only at run time needs a case for
    // each box; the schedule only passes 0 to 7.
    switch (box) {
    case 0:
        return sbox<Portable, false, 0>(x);
    case 1:
        return sbox<Portable, false, 1>(x);
    case 2:
        return sbox<Portable, false, 2>(x);
    case 3:
        return sbox<Portable, false, 3>(x);
    case 4:
        return sbox<Portable, false, 4>(x);
    case 5:
        return sbox<Portable, false, 5>(x);
    case 6:
        return sbox<Portable, false, 6>(x);
    default:
        return sbox<Portable, false, 7>(x);
    }
}

#if defined(__x86_64__)
bool runsAvx2()
{
    // A cipher object may be made before the library's own start-up has read the
    // processor's features.
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return runs;
}
#endif

} // namespace

SerpentBlocks::RoundKeys SerpentBlocks::Schedule(const std::string &key)
{
    std::uint8_t k[32] = {};
    std::memcpy(k, key.data(), std::min<std::size_t>(key.size(), 32));
    // Eight pre-key words from the key, then 132 more, one for each round-key word.
    std::uint32_t w[140] = {};
    // The pre-key words take the key's 4-byte groups from the last one back.
    for (std::size_t i = 0; i < 8; ++i)
        w[i] = Portable::getLE(k + 28 - 4 * i);
    for (std::uint32_t j = 0; j < 132; ++j)
        w[j + 8] = std::rotl(w[j] ^ w[j + 3] ^ w[j + 5] ^ w[j + 7] ^ 0x9E3779B9u ^ j, 11);
    RoundKeys keys;
    for (std::size_t r = 0; r <= 32; ++r) {
        std::uint32_t x[4] = {w[4 * r + 8], w[4 * r + 9], w[4 * r + 10], w[4 * r + 11]};
        // The box is (43 - r) mod 8: r = 0 gives 3, r = 4 gives 39 mod 8 = 7, and r = 32 gives 11
        // mod 8 = 3. 43 - r stays positive because r is at most 32.
        anySbox((3 + 8 * 5 - r) % 8, x); // S3, S2, S1, S0, S7, ...
        std::memcpy(keys.data() + 4 * r, x, sizeof x);
    }
    return keys;
}

SerpentBlocks::Kernel SerpentBlocks::Chosen()
{
#if defined(__x86_64__)
    // On x86-64 the portable kernel is never chosen: SSE2 is the fallback when the processor lacks
    // AVX2.
    return runsAvx2() ? Kernel::Avx2 : Kernel::Sse2;
#else
    return Kernel::Portable;
#endif
}

std::vector<SerpentBlocks::Kernel> SerpentBlocks::Available()
{
    std::vector<Kernel> kernels {Kernel::Portable};
#if defined(__x86_64__)
    kernels.push_back(Kernel::Sse2);
    if (runsAvx2())
        kernels.push_back(Kernel::Avx2);
#endif
    return kernels;
}

SerpentBlocks::Run SerpentBlocks::runner(Kernel kernel, bool encipher)
{
    // Where the x86-64 cases are compiled out, Sse2 and Avx2 fall to the default and run the
    // portable rounds.
    switch (kernel) {
#if defined(__x86_64__)
    case Kernel::Sse2:
        return encipher ? encryptSse2 : decryptSse2;
    case Kernel::Avx2:
        return encipher ? encryptAvx2 : decryptAvx2;
#endif
    default:
        return encipher ? serpent_rounds::runBlocks<Portable, true>
                        : serpent_rounds::runBlocks<Portable, false>;
    }
}

void SerpentBlocks::Encrypt(Kernel kernel, const RoundKeys &keys, const std::uint8_t *in,
                            std::uint8_t *out, std::size_t blocks)
{
    runner(kernel, true)(keys.data(), in, out, blocks);
}

void SerpentBlocks::Decrypt(Kernel kernel, const RoundKeys &keys, const std::uint8_t *in,
                            std::uint8_t *out, std::size_t blocks)
{
    runner(kernel, false)(keys.data(), in, out, blocks);
}
