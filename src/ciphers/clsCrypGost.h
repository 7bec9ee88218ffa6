#pragma once

#include "ByteExtract.h"
#include "EnvelopeCipher.h"

#include <array>
#include <cstdint>
#include <string>

namespace ciphers {

// GOST 28147-89 in structure (32 steps, 256-bit key as eight words), with this system's
// own substitution rows and with the bytes of the round input taken through the
// substitution in reversed order. Attachments exchanged over the network depend on both.
class clsCrypGost final : public EnvelopeCipher<clsCrypGost, 8>
{
public:
    clsCrypGost();

    // How the block routines pick bytes out of the round's sum: the fastest way the
    // processor runs unless tests or the benchmark choose another.
    void setExtract(ByteExtract::Way way);

    // Block routines, public for known-answer checks.
    static std::uint32_t RoundFunction(std::uint32_t N, std::uint32_t Kj);
    void EncryptBlock(std::uint32_t &L, std::uint32_t &R) const;
    void DecryptBlock(std::uint32_t &L, std::uint32_t &R) const;

    // Deciphering is not chained through the cipher: this many blocks go at once, their
    // rounds interleaved, as each alone would give.
    using Block = std::array<std::uint32_t, 2>;
    static constexpr std::size_t kDecipherLanes = 4;
    void DecryptBlocks(std::array<Block, kDecipherLanes> &blocks) const;

private:
    // An empty attachment becomes the envelope of no data, and back.
    bool takesEmptyFiles() const override { return true; }
    // The key's bytes, repeated or cut to 32, form eight words, least significant byte
    // first.
    void applyKey(const std::string &key) override;
    void fillLowTables();
    template<ByteExtract::Way Way, bool Encipher>
    void runBlock(std::uint32_t &L, std::uint32_t &R) const;
    template<std::size_t N> void decipherLanes(std::array<Block, N> &blocks) const;

    std::array<std::uint32_t, 8> m_K {};
    // Per key word, the substitution of the sum's low byte by N's low byte.
    std::array<std::array<std::uint32_t, 256>, 8> m_low {};
    ByteExtract::Way m_extract;
};

// The envelope loops are compiled with the block routines, which they then inline.
extern template class EnvelopeCipher<clsCrypGost, 8>;

} // namespace ciphers
