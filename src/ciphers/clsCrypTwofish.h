#pragma once

#include "EnvelopeCipher.h"

#include <array>
#include <cstdint>
#include <string>

namespace ciphers {

// Twofish (Schneier et al., 1998: 128-bit blocks, 16 rounds) in the envelope with
// 16-byte blocks, words least significant byte first. The key text is zero-padded or cut
// to 32, 24 or 16 bytes, the published forms, or to 8 bytes, a form of this class with a
// single key word pair; the key-dependent tables are computed in full for each key.
class clsCrypTwofish final : public EnvelopeCipher<clsCrypTwofish, 16, std::endian::little>
{
public:
    clsCrypTwofish();

    using CipherInterface::setKey;
    // The key property with its minimum length in bits: a shorter key text is zero-padded
    // to MinKeyLength / 8 bytes before its size is chosen. The byte members pass 0.
    void setKey(const std::string &New_Value, std::int32_t MinKeyLength);

    // Block routines on the block's four words; public for known-answer checks.
    void EncryptBlock(std::uint32_t &P0, std::uint32_t &P1, std::uint32_t &P2,
                      std::uint32_t &P3) const;
    void DecryptBlock(std::uint32_t &C0, std::uint32_t &C1, std::uint32_t &C2,
                      std::uint32_t &C3) const;

private:
    // An empty text is a short key like any other: eight zero bytes.
    EmptyKey emptyKeyRule() const override { return EmptyKey::Applied; }
    void applyKey(const std::string &key) override;
    // Before any key there is no schedule: enciphering raises error 9.
    bool keyInForce() const override { return m_keyed; }
    CipherError missingKey() const override;

    void ScheduleKey(const std::uint8_t *key, std::size_t count);
    std::uint32_t GFunction(std::uint32_t X) const
    {
        return m_T[0][X & 0xFF] ^ m_T[1][(X >> 8) & 0xFF] ^ m_T[2][(X >> 16) & 0xFF]
            ^ m_T[3][X >> 24];
    }

    std::array<std::uint32_t, 40> m_K {};
    // The key-dependent S-boxes followed by the MDS matrix, one table per byte of g's input.
    std::array<std::array<std::uint32_t, 256>, 4> m_T {};
    bool m_keyed = false;
};

// The envelope loops are compiled with the block routines, which they then inline.
extern template class EnvelopeCipher<clsCrypTwofish, 16, std::endian::little>;

} // namespace ciphers
