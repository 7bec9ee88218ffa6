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

private:
    EmptyKey emptyKeyRule() const override { return EmptyKey::Applied; }
    void applyKey(const std::string &key) override;

    std::array<std::uint32_t, 4> m_k {};
};

} // namespace ciphers
