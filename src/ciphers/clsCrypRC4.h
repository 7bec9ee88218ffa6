#pragma once

#include "CipherInterface.h"

#include <array>
#include <cstdint>
#include <string>

namespace ciphers {

// RC4 with the published key schedule and output, no bytes of the stream skipped. No
// envelope: the output has the length of the input, and every call restarts the stream
// from the keyed state, so enciphering and deciphering are the same operation.
class clsCrypRC4 final : public CipherInterface
{
public:
    clsCrypRC4();

private:
    // Keys of more than 256 bytes take part with their first 256.
    void applyKey(const std::string &key) override;
    // Both throw CipherError, with the bytes unchanged, when no key was ever given: a
    // never-keyed stream is all zeros and would hand the data back as it was.
    void encipher(Bytes &byteArray) override;
    bool decipher(Bytes &byteArray) override;

    void requireKey() const;
    void run(Bytes &byteArray) const;

    std::array<std::uint8_t, 256> m_state {};
    bool m_keyed = false;
};

} // namespace ciphers
