#pragma once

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

    // Block routines, public for known-answer checks.
    static std::uint32_t RoundFunction(std::uint32_t N, std::uint32_t Kj);
    void EncryptBlock(std::uint32_t &L, std::uint32_t &R) const;
    void DecryptBlock(std::uint32_t &L, std::uint32_t &R) const;

private:
    // The key's bytes, repeated or cut to 32, form eight words, least significant byte
    // first.
    void applyKey(const std::string &key) override;

    std::array<std::uint32_t, 8> m_K {};
};

} // namespace ciphers
