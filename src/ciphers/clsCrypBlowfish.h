#pragma once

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

    // Block routines, public for known-answer checks.
    std::uint32_t RoundFunction(std::uint32_t x) const
    {
        const auto &S = m_tables.S;
        return ((S[0][x >> 24] + S[1][(x >> 16) & 0xFF]) ^ S[2][(x >> 8) & 0xFF]) + S[3][x & 0xFF];
    }
    void EncryptBlock(std::uint32_t &L, std::uint32_t &R) const;
    void DecryptBlock(std::uint32_t &L, std::uint32_t &R) const;

private:
    // An empty file becomes the envelope of no data, and back.
    bool takesEmptyFiles() const override { return true; }
    // Keys of 72 bytes or more use their first 72; shorter keys repeat.
    void applyKey(const std::string &key) override;

    const Tables &m_initial;
    Tables m_tables;
};

// The envelope loops are compiled with the block routines, which they then inline.
extern template class EnvelopeCipher<clsCrypBlowfish, 8>;

} // namespace ciphers
