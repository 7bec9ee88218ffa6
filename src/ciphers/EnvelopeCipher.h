#pragma once

#include "CipherEnvelope.h"
#include "CipherError.h"
#include "CipherInterface.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <tuple>

namespace ciphers {

// Base of the block ciphers that use the envelope: Derived supplies EncryptBlock and
// DecryptBlock, each taking the B/4 words of one block in place, read in the given order.
template<class Derived, std::size_t B, std::endian Order = std::endian::big>
class EnvelopeCipher : public CipherInterface
{
public:
    static constexpr std::size_t kBlockSize = B;
    static constexpr std::endian kWordOrder = Order;

protected:
    // A cipher that cannot work before it is keyed says so here: enciphering then throws
    // its missingKey error before the bytes are touched, and deciphering fails.
    virtual bool keyInForce() const { return true; }
    virtual CipherError missingKey() const { return CipherError(rt::ErrInvalidCall, {}); }

    void encipher(Bytes &byteArray) final
    {
        if (!keyInForce())
            throw missingKey();
        // The first value drawn goes to bytes 0-3, the second to bytes 4-7.
        const std::uint32_t first = nextRandom();
        const std::uint32_t second = nextRandom();
        CipherEnvelope::Seal<B, Order>(
            byteArray, first, second, progressHandler(), [this](auto &words) {
                std::apply([this](auto &...w) { self().EncryptBlock(w...); }, words);
            });
    }

    bool decipher(Bytes &byteArray) final
    {
        if (!keyInForce())
            return false;
        return CipherEnvelope::Open<B, Order>(byteArray, progressHandler(), [this](auto &words) {
            std::apply([this](auto &...w) { self().DecryptBlock(w...); }, words);
        });
    }

private:
    const Derived &self() const { return static_cast<const Derived &>(*this); }
};

} // namespace ciphers
