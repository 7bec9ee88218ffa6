#pragma once

#include "CipherInterface.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace ciphers {

// The byte layout shared by the block ciphers, chained block by block with a zero
// initial vector:
//   0-3 and 4-7: two random words (0..2147483647), least significant byte first;
//   8-11: n, the data length, 32-bit signed, least significant byte first;
//   12..12+n-1: the data; then zero bytes up to a multiple of the block size.
// A block is read as 32-bit words, most significant byte first unless the cipher says
// otherwise.
class CipherEnvelope
{
public:
    using Bytes = CipherInterface::Bytes;
    using ProgressHandler = CipherInterface::ProgressHandler;

    static constexpr std::size_t kHeaderSize = 12;

    static std::uint32_t GetWordBE(const std::uint8_t *p)
    {
        return std::uint32_t {p[0]} << 24 | std::uint32_t {p[1]} << 16 | std::uint32_t {p[2]} << 8
            | std::uint32_t {p[3]};
    }
    static void PutWordBE(std::uint32_t word, std::uint8_t *p)
    {
        p[0] = static_cast<std::uint8_t>(word >> 24);
        p[1] = static_cast<std::uint8_t>(word >> 16);
        p[2] = static_cast<std::uint8_t>(word >> 8);
        p[3] = static_cast<std::uint8_t>(word);
    }

    static std::uint32_t GetWordLE(const std::uint8_t *p)
    {
        return std::uint32_t {p[0]} | std::uint32_t {p[1]} << 8 | std::uint32_t {p[2]} << 16
            | std::uint32_t {p[3]} << 24;
    }
    static void PutWordLE(std::uint32_t word, std::uint8_t *p)
    {
        p[0] = static_cast<std::uint8_t>(word);
        p[1] = static_cast<std::uint8_t>(word >> 8);
        p[2] = static_cast<std::uint8_t>(word >> 16);
        p[3] = static_cast<std::uint8_t>(word >> 24);
    }
    template<std::endian Order> static std::uint32_t GetWord(const std::uint8_t *p)
    {
        return Order == std::endian::big ? GetWordBE(p) : GetWordLE(p);
    }
    template<std::endian Order> static void PutWord(std::uint32_t word, std::uint8_t *p)
    {
        Order == std::endian::big ? PutWordBE(word, p) : PutWordLE(word, p);
    }

    // Envelope length for n data bytes.
    static std::size_t SealedSize(std::size_t n, std::size_t blockSize);
    // Lays the data out as a plain envelope (throws std::length_error past 2^31-1 bytes).
    static void Wrap(Bytes &bytes, std::size_t blockSize, std::uint32_t random1,
                     std::uint32_t random2);
    // Checks the size descriptor of a deciphered envelope and keeps only its data; false
    // (bytes unchanged) unless n >= 0 and 12 <= length - n < 12 + blockSize.
    static bool Unwrap(Bytes &bytes, std::size_t blockSize);

    // Reports progress about once per percent of a buffer, and 100 at the end.
    class ProgressRule
    {
    public:
        ProgressRule(std::size_t total, const ProgressHandler &handler)
            : m_total(total)
            , m_handler(handler)
        {
        }
        // The first offset at which afterBlock reports again.
        std::size_t nextReport() const { return m_nextPos; }
        void afterBlock(std::size_t offset)
        {
            if (offset >= m_nextPos)
                report(offset);
        }
        void finish();

    private:
        void report(std::size_t offset);
        void raise(std::int32_t percent);

        std::size_t m_total;
        const ProgressHandler &m_handler;
        std::size_t m_nextPos = 0;
        std::int32_t m_percent = 0;
    };

    // Wraps and chain-enciphers the bytes in place; encipherBlock transforms an array of
    // B/4 words, read from the bytes in the given order.
    template<std::size_t B, std::endian Order, class BlockFn>
    static void Seal(Bytes &bytes, std::uint32_t random1, std::uint32_t random2,
                     const ProgressHandler &progress, BlockFn &&encipherBlock);

    // Chain-deciphers every whole block in place and unwraps the envelope. False when the
    // length is not a whole number of blocks or the size descriptor does not fit; the
    // deciphered blocks then stay at full length and a trailing partial block as it was.
    template<std::size_t B, std::endian Order, class BlockFn>
    static bool Open(Bytes &bytes, const ProgressHandler &progress, BlockFn &&decipherBlock);
};

template<std::size_t B, std::endian Order, class BlockFn>
void CipherEnvelope::Seal(Bytes &bytes, std::uint32_t random1, std::uint32_t random2,
                          const ProgressHandler &progress, BlockFn &&encipherBlock)
{
    static_assert(B % 4 == 0 && B >= 8);
    constexpr std::size_t kWords = B / 4;
    Wrap(bytes, B, random1, random2);
    ProgressRule rule(bytes.size(), progress);
    std::uint8_t *const data = bytes.data();
    std::array<std::uint32_t, kWords> chain {};
    for (std::size_t offset = 0; offset < bytes.size(); offset += B) {
        for (std::size_t i = 0; i < kWords; ++i)
            chain[i] ^= GetWord<Order>(data + offset + 4 * i);
        encipherBlock(chain);
        for (std::size_t i = 0; i < kWords; ++i)
            PutWord<Order>(chain[i], data + offset + 4 * i);
        rule.afterBlock(offset);
    }
    rule.finish();
}

template<std::size_t B, std::endian Order, class BlockFn>
bool CipherEnvelope::Open(Bytes &bytes, const ProgressHandler &progress, BlockFn &&decipherBlock)
{
    static_assert(B % 4 == 0 && B >= 8);
    constexpr std::size_t kWords = B / 4;
    const std::size_t total = bytes.size();
    const std::size_t whole = total - total % B;
    ProgressRule rule(total, progress);
    std::uint8_t *const data = bytes.data();
    std::array<std::uint32_t, kWords> chain {};
    for (std::size_t offset = 0; offset < whole; offset += B) {
        std::array<std::uint32_t, kWords> cipher;
        for (std::size_t i = 0; i < kWords; ++i)
            cipher[i] = GetWord<Order>(data + offset + 4 * i);
        std::array<std::uint32_t, kWords> plain = cipher;
        decipherBlock(plain);
        for (std::size_t i = 0; i < kWords; ++i)
            PutWord<Order>(plain[i] ^ chain[i], data + offset + 4 * i);
        chain = cipher;
        rule.afterBlock(offset);
    }
    if (whole != total || !Unwrap(bytes, B))
        return false;
    rule.finish();
    return true;
}

} // namespace ciphers
