#pragma once

#include "EnvelopeCipher.h"

#include <array>
#include <cstdint>
#include <string>

namespace ciphers {

// Single DES (FIPS 46) in the envelope, 8-byte blocks taken as they lie. The key is the
// first eight bytes of the key text, zero-filled; the low bit of each key byte is never
// read. A new object, and an empty key text, key it with eight zero bytes.
class clsCrypDES final : public EnvelopeCipher<clsCrypDES, 8>
{
public:
    clsCrypDES();

    // Block routines on the block's two halves, most significant byte first; public for
    // known-answer checks.
    void EncryptBlock(std::uint32_t &L, std::uint32_t &R) const;
    void DecryptBlock(std::uint32_t &L, std::uint32_t &R) const;

    // EncryptBlock is LeaveCore(EncryptCore(EnterCore(x))): the initial permutation, the
    // sixteen rounds with the halves swapped after them, and the final permutation, which
    // undoes the first. Chained enciphering then needs the rounds alone per block.
    static void EnterCore(std::uint32_t &L, std::uint32_t &R);
    void EncryptCore(std::uint32_t &L, std::uint32_t &R) const;
    static void LeaveCore(std::uint32_t &L, std::uint32_t &R);

    // Deciphering is not chained through the cipher: this many blocks go at once, their
    // rounds interleaved, as each alone would give.
    using Block = std::array<std::uint32_t, 2>;
    static constexpr std::size_t kDecipherLanes = 4;
    void DecryptBlocks(std::array<Block, kDecipherLanes> &blocks) const;

private:
    EmptyKey emptyKeyRule() const override { return EmptyKey::Applied; }
    void applyKey(const std::string &key) override;
    template<std::size_t N> void decipherLanes(std::array<Block, N> &blocks) const;

    // Per round, the S-boxes with the permutation P and the round's key bits folded in:
    // box j's table is indexed by its six bits of the unexpanded half.
    using RoundTables = std::array<std::array<std::uint32_t, 64>, 8>;
    static std::uint32_t roundFunction(const RoundTables &tables, std::uint32_t R);
    std::array<RoundTables, 16> m_rounds;
};

// The envelope loops are compiled with the block routines, which they then inline.
extern template class EnvelopeCipher<clsCrypDES, 8>;

} // namespace ciphers
