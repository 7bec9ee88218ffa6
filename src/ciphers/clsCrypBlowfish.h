#pragma once

#include "ByteExtract.h"
#include "EnvelopeCipher.h"

#include <array>
#include <cstdint>
#include <string>

namespace ciphers {

// Blowfish (64-bit block, 16 rounds) with the published initial constants, placed in the
// S-boxes in this system's own arrangement: published word w goes to S[w mod 4][w div 4].
// Every enciphered text of the network depends on that arrangement.
class clsCrypBlowfish final : public EnvelopeCipher<clsCrypBlowfish, 8>
{
public:
    // Published is the arrangement of other Blowfish implementations; it serves only to
    // check this one against them.
    enum class Arrangement { System, Published };

    struct Tables
    {
        std::array<std::uint32_t, 18> P;
        std::array<std::array<std::uint32_t, 256>, 4> S;
    };

    explicit clsCrypBlowfish(Arrangement arrangement = Arrangement::System);

    // How the block routines pick bytes out of a word: the fastest way the processor runs
    // unless tests or the benchmark choose another.
    void setExtract(ByteExtract::Way way);

    // Block routines, public for known-answer checks.
    std::uint32_t RoundFunction(std::uint32_t x) const
    {
        return roundFunction<ByteExtract::Way::Shifts>(x);
    }
    void EncryptBlock(std::uint32_t &L, std::uint32_t &R) const;
    void DecryptBlock(std::uint32_t &L, std::uint32_t &R) const;

    // Deciphering is not chained through the cipher: this many blocks go at once, their
    // rounds interleaved, as each alone would give.
    using Block = std::array<std::uint32_t, 2>;
    static constexpr std::size_t kDecipherLanes = 4;
    void DecryptBlocks(std::array<Block, kDecipherLanes> &blocks) const;

private:
    // An empty file becomes the envelope of no data, and back.
    bool takesEmptyFiles() const override { return true; }
    // Keys of 72 bytes or more use their first 72; shorter keys repeat.
    void applyKey(const std::string &key) override;

    template<ByteExtract::Way Way> std::uint32_t roundFunction(std::uint32_t x) const
    {
        const auto &S = m_tables.S;
        using B = ByteExtract;
        return ((S[0][B::Byte<Way, 24>(x)] + S[1][B::Byte<Way, 16>(x)]) ^ S[2][B::Byte<Way, 8>(x)])
            + S[3][B::Byte<Way, 0>(x)];
    }
    template<ByteExtract::Way Way> void encryptBlock(std::uint32_t &L, std::uint32_t &R) const;
    template<ByteExtract::Way Way, std::size_t N>
    void decipherLanes(std::array<Block, N> &blocks) const;

    const Tables &m_initial;
    Tables m_tables;
    ByteExtract::Way m_extract;
};

// The envelope loops are compiled with the block routines, which they then inline.
extern template class EnvelopeCipher<clsCrypBlowfish, 8>;

} // namespace ciphers
