#include "clsCrypRC4.h"

#include "CipherEnvelope.h"
#include "CipherError.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace ciphers {

clsCrypRC4::clsCrypRC4() = default;

void clsCrypRC4::applyKey(const std::string &New_Value)
{
    const std::size_t n = New_Value.size();
    for (std::size_t i = 0; i < 256; ++i)
        m_state[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + m_state[i]
                                      + static_cast<unsigned char>(New_Value[i % n]));
        std::swap(m_state[i], m_state[j]);
    }
    m_keyed = true;
}

void clsCrypRC4::requireKey() const
{
    if (!m_keyed)
        throw CipherError(rt::ErrInvalidCall, "Cifra RC4 sem chave");
}

void clsCrypRC4::encipher(Bytes &byteArray)
{
    requireKey();
    run(byteArray);
}

bool clsCrypRC4::decipher(Bytes &byteArray)
{
    // RC4 cannot tell a wrong key, so a quiet false would let a caller take the cipher
    // text for the plain text.
    requireKey();
    run(byteArray);
    return true;
}

void clsCrypRC4::run(Bytes &byteArray) const
{
    std::array<std::uint8_t, 256> S = m_state;
    // The entry each step reads first, S[i], is read by the step before, ahead of that
    // step's stores, and mended from the swap's values when the swap touched it. Read
    // after the stores, it would often overtake one still waiting for its address (the
    // previous j), which the processor then has to undo.
    std::uint32_t i = 1;
    std::uint32_t j = 0;
    std::uint32_t si = S[1];
    const std::size_t total = byteArray.size();
    std::uint8_t *const data = byteArray.data();
    CipherEnvelope::ProgressRule rule(total, progressHandler());
    // One step of the stream: the next key byte.
    const auto step = [&] {
        j = (j + si) & 0xFF;
        const std::uint32_t sj = S[j];
        const std::uint32_t next = (i + 1) & 0xFF;
        std::uint32_t sNext = S[next];
        S[i] = static_cast<std::uint8_t>(sj);
        S[j] = static_cast<std::uint8_t>(si);
        // next differs from i; the swap reaches it only as S[j].
        sNext = next == j ? si : sNext;
        const std::uint8_t key = S[(si + sj) & 0xFF];
        i = next;
        si = sNext;
        return key;
    };
    // Between two reports the bytes run without a check each, eight at a time where they
    // can: one load and one store for eight bytes of data.
    std::size_t at = 0;
    while (at < total) {
        const std::size_t last = std::min(std::max(rule.nextReport(), at), total - 1);
        for (; last + 1 - at >= 8; at += 8) {
            std::uint64_t stream = 0;
#pragma GCC unroll 8
            for (int b = 0; b < 8; ++b)
                stream |= std::uint64_t {step()} << (8 * b);
            std::uint64_t word;
            std::memcpy(&word, data + at, 8);
            word ^= std::endian::native == std::endian::little ? stream : __builtin_bswap64(stream);
            std::memcpy(data + at, &word, 8);
        }
        for (; at <= last; ++at)
            data[at] ^= step();
        rule.afterBlock(last);
    }
    rule.finish();
}

} // namespace ciphers
