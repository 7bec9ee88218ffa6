#include "clsCrypRC4.h"

#include "CipherEnvelope.h"
#include "CipherError.h"

#include <algorithm>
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
    // Whole words for the working state: byte loads and stores of the permutation would
    // hold the loop back.
    std::array<std::uint32_t, 256> S;
    std::copy(m_state.begin(), m_state.end(), S.begin());
    // i is the entry the coming step swaps: the stream's first step takes entry 1.
    std::uint32_t i = 1;
    std::uint32_t j = 0;
    std::uint32_t next = S[1];
    const std::size_t total = byteArray.size();
    std::uint8_t *const data = byteArray.data();
    CipherEnvelope::ProgressRule rule(total, progressHandler());
    // Between two reports the bytes run without a check each.
    std::size_t at = 0;
    while (at < total) {
        const std::size_t last = std::min(std::max(rule.nextReport(), at), total - 1);
        for (; at <= last; ++at) {
            // S[i + 1] is read before this step's stores so that the next step need not
            // wait for them; it only changes when this step's j is that very entry.
            const std::uint32_t si = next;
            j = (j + si) & 0xFF;
            const std::uint32_t sj = S[j];
            const std::uint32_t i1 = (i + 1) & 0xFF;
            next = S[i1];
            S[i] = sj;
            S[j] = si;
            if (j == i1)
                next = si;
            data[at] ^= static_cast<std::uint8_t>(S[(si + sj) & 0xFF]);
            i = i1;
        }
        rule.afterBlock(last);
    }
    rule.finish();
}

} // namespace ciphers
