#pragma once

#include "CipherInterface.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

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

    // One load or store and at most a byte swap: the envelope loops call these for every
    // word.
    static std::uint32_t GetWordBE(const std::uint8_t *p) { return fromOrder<std::endian::big>(p); }
    static void PutWordBE(std::uint32_t word, std::uint8_t *p)
    {
        toOrder<std::endian::big>(word, p);
    }
    static std::uint32_t GetWordLE(const std::uint8_t *p)
    {
        return fromOrder<std::endian::little>(p);
    }
    static void PutWordLE(std::uint32_t word, std::uint8_t *p)
    {
        toOrder<std::endian::little>(word, p);
    }
    template<std::endian Order> static std::uint32_t GetWord(const std::uint8_t *p)
    {
        return Order == std::endian::big ? GetWordBE(p) : GetWordLE(p);
    }
    template<std::endian Order> static void PutWord(std::uint32_t word, std::uint8_t *p)
    {
        Order == std::endian::big ? PutWordBE(word, p) : PutWordLE(word, p);
    }

    // Calls f(std::integral_constant<std::size_t, b>()) for b = 0 .. N-1, unrolled: the
    // block routines that take several blocks at once keep each block's words in registers.
    template<std::size_t N, class F> static void EachLane(F &&f)
    {
        [&]<std::size_t... b>(std::index_sequence<b...>)
        {
            (f(std::integral_constant<std::size_t, b>()), ...);
        }
        (std::make_index_sequence<N>());
    }

    // The value as it stands: the compiler may not fold the operation that made it into a
    // later one. The block routines use it to keep the order of operations they chose for
    // the chain of rounds, whose length is their speed.
    static std::uint32_t Kept(std::uint32_t x)
    {
        asm("" : "+r"(x));
        return x;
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
                     const ProgressHandler &progress, BlockFn &&encipherBlock)
    {
        const auto same = [](auto &) {
        };
        Seal<B, Order>(bytes, random1, random2, progress, encipherBlock, same, same);
    }
    // The same where the cipher begins and ends with a linear bijection M (enter, then
    // leave = M^-1), so that the cipher is leave(core(enter(x))): the chained value is kept
    // as M of itself, since enter(c ^ p) = enter(c) ^ enter(p), and the chain runs through
    // core alone. enter(zero) must be zero.
    template<std::size_t B, std::endian Order, class BlockFn, class EnterFn, class LeaveFn>
    static void Seal(Bytes &bytes, std::uint32_t random1, std::uint32_t random2,
                     const ProgressHandler &progress, BlockFn &&core, EnterFn &&enter,
                     LeaveFn &&leave);

    // Chain-deciphers every whole block in place and unwraps the envelope. False when the
    // length is not a whole number of blocks or the size descriptor does not fit; the
    // deciphered blocks then stay at full length and a trailing partial block as it was.
    // Deciphering needs no chained value, so runs of Lanes blocks go to decipherLanes at
    // once (an array of Lanes blocks of B/4 words); the rest go to decipherBlock.
    template<std::size_t B, std::endian Order, std::size_t Lanes, class BlockFn, class LanesFn>
    static bool Open(Bytes &bytes, const ProgressHandler &progress, BlockFn &&decipherBlock,
                     LanesFn &&decipherLanes);

private:
    template<std::endian Order> static std::uint32_t fromOrder(const std::uint8_t *p)
    {
        std::uint32_t word;
        std::memcpy(&word, p, sizeof word);
        return Order == std::endian::native ? word : __builtin_bswap32(word);
    }
    template<std::endian Order> static void toOrder(std::uint32_t word, std::uint8_t *p)
    {
        if constexpr (Order != std::endian::native)
            word = __builtin_bswap32(word);
        std::memcpy(p, &word, sizeof word);
    }

    // Deciphers the Count blocks from offset on, each chained to the cipher block before it
    // (chain: the one before the first), and leaves the last cipher block in chain.
    template<std::size_t B, std::endian Order, std::size_t Count, class Fn>
    static void openRun(std::uint8_t *data, std::size_t offset,
                        std::array<std::uint32_t, B / 4> &chain, ProgressRule &rule, Fn &&decipher);
};

template<std::size_t B, std::endian Order, class BlockFn, class EnterFn, class LeaveFn>
void CipherEnvelope::Seal(Bytes &bytes, std::uint32_t random1, std::uint32_t random2,
                          const ProgressHandler &progress, BlockFn &&core, EnterFn &&enter,
                          LeaveFn &&leave)
{
    static_assert(B % 4 == 0 && B >= 8);
    constexpr std::size_t kWords = B / 4;
    Wrap(bytes, B, random1, random2);
    ProgressRule rule(bytes.size(), progress);
    std::uint8_t *const data = bytes.data();
    std::array<std::uint32_t, kWords> chain {};
    for (std::size_t offset = 0; offset < bytes.size(); offset += B) {
        std::array<std::uint32_t, kWords> words;
        for (std::size_t i = 0; i < kWords; ++i)
            words[i] = GetWord<Order>(data + offset + 4 * i);
        enter(words);
        for (std::size_t i = 0; i < kWords; ++i)
            chain[i] ^= words[i];
        core(chain);
        words = chain;
        leave(words);
        for (std::size_t i = 0; i < kWords; ++i)
            PutWord<Order>(words[i], data + offset + 4 * i);
        rule.afterBlock(offset);
    }
    rule.finish();
}

template<std::size_t B, std::endian Order, std::size_t Count, class Fn>
void CipherEnvelope::openRun(std::uint8_t *data, std::size_t offset,
                             std::array<std::uint32_t, B / 4> &chain, ProgressRule &rule,
                             Fn &&decipher)
{
    constexpr std::size_t kWords = B / 4;
    using Block = std::array<std::uint32_t, kWords>;
    std::array<Block, Count> cipher;
    for (std::size_t b = 0; b < Count; ++b) {
        for (std::size_t i = 0; i < kWords; ++i)
            cipher[b][i] = GetWord<Order>(data + offset + b * B + 4 * i);
    }
    std::array<Block, Count> plain = cipher;
    decipher(plain);
    for (std::size_t b = 0; b < Count; ++b) {
        const Block &before = b == 0 ? chain : cipher[b - 1];
        for (std::size_t i = 0; i < kWords; ++i)
            PutWord<Order>(plain[b][i] ^ before[i], data + offset + b * B + 4 * i);
        rule.afterBlock(offset + b * B);
    }
    chain = cipher[Count - 1];
}

template<std::size_t B, std::endian Order, std::size_t Lanes, class BlockFn, class LanesFn>
bool CipherEnvelope::Open(Bytes &bytes, const ProgressHandler &progress, BlockFn &&decipherBlock,
                          [[maybe_unused]] LanesFn &&decipherLanes)
{
    static_assert(B % 4 == 0 && B >= 8 && Lanes >= 1);
    const std::size_t total = bytes.size();
    const std::size_t whole = total - total % B;
    ProgressRule rule(total, progress);
    std::uint8_t *const data = bytes.data();
    std::array<std::uint32_t, B / 4> chain {};
    std::size_t offset = 0;
    if constexpr (Lanes > 1) {
        for (; whole - offset >= Lanes * B; offset += Lanes * B)
            openRun<B, Order, Lanes>(data, offset, chain, rule, decipherLanes);
    }
    for (; offset < whole; offset += B)
        openRun<B, Order, 1>(data, offset, chain, rule, [&](auto &one) { decipherBlock(one[0]); });
    if (whole != total || !Unwrap(bytes, B))
        return false;
    rule.finish();
    return true;
}

} // namespace ciphers
