#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Serpent's block function on runs of 16-byte blocks, each block alone. The rounds run
// bitsliced over several blocks at once where the processor has wide registers (eight
// with SSE2, sixteen with AVX2: two registers' worth, whose rounds interleave), chosen
// when the program runs; every kernel gives the bytes of the portable one, which takes
// one block at a time.
class SerpentBlocks
{
public:
    // The 33 round keys, four words each.
    using RoundKeys = std::array<std::uint32_t, 132>;

    enum class Kernel { Portable, Sse2, Avx2 };

    // The 256-bit key from the first 32 bytes of the key text, zero-filled, with no 1 bit
    // appended to a short key; its 4-byte groups enter the pre-key words from the last.
    static RoundKeys Schedule(const std::string &key);

    // The fastest kernel this processor runs, and every kernel it runs.
    static Kernel Chosen();
    static std::vector<Kernel> Available();

    // Enciphers (deciphers) `blocks` blocks from `in` to `out`, which may be the same.
    // Block bytes enter the cipher words in 4-byte groups from the last.
    static void Encrypt(Kernel kernel, const RoundKeys &keys, const std::uint8_t *in,
                        std::uint8_t *out, std::size_t blocks);
    static void Decrypt(Kernel kernel, const RoundKeys &keys, const std::uint8_t *in,
                        std::uint8_t *out, std::size_t blocks);

private:
    using Run = void (*)(const std::uint32_t *keys, const std::uint8_t *in, std::uint8_t *out,
                         std::size_t blocks);
    static Run runner(Kernel kernel, bool encipher);

    // Each in a file of its own, compiled for its instruction set.
    static void encryptSse2(const std::uint32_t *, const std::uint8_t *, std::uint8_t *,
                            std::size_t);
    static void decryptSse2(const std::uint32_t *, const std::uint8_t *, std::uint8_t *,
                            std::size_t);
    static void encryptAvx2(const std::uint32_t *, const std::uint8_t *, std::uint8_t *,
                            std::size_t);
    static void decryptAvx2(const std::uint32_t *, const std::uint8_t *, std::uint8_t *,
                            std::size_t);
};
