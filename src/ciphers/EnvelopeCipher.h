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
// A cipher that deciphers several blocks at once faster than one after another also
// supplies kDecipherLanes and DecryptBlocks, which takes an array of that many blocks. One
// whose EncryptBlock is LeaveCore(EncryptCore(EnterCore(x))), EnterCore a linear bijection
// and LeaveCore its inverse, may supply the three: the chain then runs through EncryptCore
// alone (see CipherEnvelope::Seal).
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

    // Compiled with the block routines (each cipher instantiates its own), which go inline
    // into the loops: the chained words then stay in registers from block to block.
    [[gnu::flatten]] void encipher(Bytes &byteArray) final
    {
        if (!keyInForce())
            throw missingKey();
        // The first value drawn goes to bytes 0-3, the second to bytes 4-7.
        const std::uint32_t first = nextRandom();
        const std::uint32_t second = nextRandom();
        if constexpr (requires { &Derived::EncryptCore; }) {
            CipherEnvelope::Seal<B, Order>(
                byteArray, first, second, progressHandler(),
                [this](auto &words) {
                    std::apply([this](auto &...w) { self().EncryptCore(w...); }, words);
                },
                [](auto &words) {
                    std::apply([](auto &...w) { Derived::EnterCore(w...); }, words);
                },
                [](auto &words) {
                    std::apply([](auto &...w) { Derived::LeaveCore(w...); }, words);
                });
        } else {
            CipherEnvelope::Seal<B, Order>(
                byteArray, first, second, progressHandler(), [this](auto &words) {
                    std::apply([this](auto &...w) { self().EncryptBlock(w...); }, words);
                });
        }
    }

    [[gnu::flatten]] bool decipher(Bytes &byteArray) final
    {
        if (!keyInForce())
            return false;
        const auto one = [this](auto &words) {
            std::apply([this](auto &...w) { self().DecryptBlock(w...); }, words);
        };
        const auto many = [&](auto &blocks) {
            if constexpr (lanes() > 1)
                self().DecryptBlocks(blocks);
        };
        return CipherEnvelope::Open<B, Order, lanes()>(byteArray, progressHandler(), one, many);
    }

private:
    const Derived &self() const { return static_cast<const Derived &>(*this); }
    static constexpr std::size_t lanes()
    {
        if constexpr (requires { Derived::kDecipherLanes; })
            return Derived::kDecipherLanes;
        else
            return 1;
    }
};

} // namespace ciphers
