#pragma once

#include "EnvelopeCipher.h"

#include <array>
#include <cstdint>
#include <string>

namespace ciphers {

// TEA (Wheeler and Needham: 32 cycles, delta 9E3779B9) in the envelope. The key is the
// first 16 bytes of the key text, zero-filled, as four words most significant byte first;
// a block is two such words. A new object, and an empty key text, use the all-zero key.
class clsCrypTEA final : public EnvelopeCipher<clsCrypTEA, 8>
{
public:
    clsCrypTEA();

    // Block routines, public for known-answer checks.
    void EncryptBlock(std::uint32_t &y, std::uint32_t &z) const;
    void DecryptBlock(std::uint32_t &y, std::uint32_t &z) const;

    // Deciphering is not chained through the cipher: this many blocks go at once, their
    // cycles interleaved, as each alone would give.
    using Block = std::array<std::uint32_t, 2>;
    static constexpr std::size_t kDecipherLanes = 4;
    void DecryptBlocks(std::array<Block, kDecipherLanes> &blocks) const;

private:
    EmptyKey emptyKeyRule() const override { return EmptyKey::Applied; }
    void applyKey(const std::string &key) override;
    template<std::size_t N> void decipherLanes(std::array<Block, N> &blocks) const;

    std::array<std::uint32_t, 4> m_k {};
};

// The envelope loops are compiled with the block routines, which they then inline.
extern template class EnvelopeCipher<clsCrypTEA, 8>;

} // namespace ciphers
