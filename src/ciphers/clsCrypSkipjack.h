#pragma once

#include "EnvelopeCipher.h"

#include <array>
#include <cstdint>
#include <string>

namespace ciphers {

// Skipjack (NIST, 1998) in the envelope, with the standard's byte order: a block is four
// 16-bit words, most significant byte first. The key text's bytes repeat over a 128-byte
// key table; a text of ten bytes is the standard's 80-bit key. An empty key text leaves
// the key in force; a new object enciphers with the all-zero key.
class clsCrypSkipjack final : public EnvelopeCipher<clsCrypSkipjack, 8>
{
public:
    clsCrypSkipjack();

    // Block routines on the block's bytes 0-3 and 4-7, most significant byte first (words
    // w1 w2 and w3 w4); public for known-answer checks.
    void EncryptBlock(std::uint32_t &A, std::uint32_t &B) const;
    void DecryptBlock(std::uint32_t &A, std::uint32_t &B) const;

    // Deciphering is not chained through the cipher: this many blocks go at once, their
    // steps interleaved, as each alone would give.
    using Block = std::array<std::uint32_t, 2>;
    static constexpr std::size_t kDecipherLanes = 4;
    void DecryptBlocks(std::array<Block, kDecipherLanes> &blocks) const;

private:
    EmptyKey emptyKeyRule() const override { return EmptyKey::Ignored; }
    void applyKey(const std::string &key) override;
    template<std::size_t N> void decipherLanes(std::array<Block, N> &blocks) const;

    std::array<std::uint8_t, 128> m_keyTable {};
};

// The envelope loops are compiled with the block routines, which they then inline.
extern template class EnvelopeCipher<clsCrypSkipjack, 8>;

} // namespace ciphers
