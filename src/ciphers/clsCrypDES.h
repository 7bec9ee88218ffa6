#pragma once

#include "EnvelopeCipher.h"

#include <array>
#include <cstdint>
#include <string>

// Single DES (FIPS 46) in the envelope, 8-byte blocks taken as they lie. The key is the
// first eight bytes of the key text, zero-filled; the low bit of each key byte is never
// read. A new object, and an empty key text, key it with eight zero bytes.
class clsCrypDES final : public EnvelopeCipher<clsCrypDES, 8>
{
public:
    clsCrypDES();

    // Block routines on the block's two halves, most significant byte first; public for
    // known-answer checks.
    void EncryptBlock(std::uint32_t &L, std::uint32_t &R) const;
    void DecryptBlock(std::uint32_t &L, std::uint32_t &R) const;

    // EncryptBlock is LeaveCore(EncryptCore(EnterCore(x))): the initial permutation, the
    // sixteen rounds with the halves swapped after them, and the final permutation, which
    // undoes the first. Chained enciphering then needs the rounds alone per block.
    static void EnterCore(std::uint32_t &L, std::uint32_t &R);
    void EncryptCore(std::uint32_t &L, std::uint32_t &R) const;
    static void LeaveCore(std::uint32_t &L, std::uint32_t &R);

    // Deciphering is not chained through the cipher: this many blocks go at once, their
    // rounds interleaved, as each alone would give.
    using Block = std::array<std::uint32_t, 2>;
    static constexpr std::size_t kDecipherLanes = 4;
    void DecryptBlocks(std::array<Block, kDecipherLanes> &blocks) const;

private:
    EmptyKey emptyKeyRule() const override { return EmptyKey::Applied; }
    void applyKey(const std::string &key) override;
    template<std::size_t N> void decipherLanes(std::array<Block, N> &blocks) const;

    // Each round's 48 key bits as two words of four 6-bit groups, in the places where the
    // round function reads the expanded half (see the .cpp).
    struct RoundKey
    {
        std::uint32_t even;
        std::uint32_t odd;
    };
    std::array<RoundKey, 16> m_subkeys {};
};

// The envelope loops are compiled with the block routines, which they then inline.
extern template class EnvelopeCipher<clsCrypDES, 8>;
