#include "clsCrypRC4.h"

#include "CipherEnvelope.h"
#include "CipherError.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kErrInvalidCall = 5;

} // namespace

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

void clsCrypRC4::encipher(Bytes &byteArray)
{
    if (!m_keyed)
        throw CipherError(kErrInvalidCall, "Cifra RC4 sem chave");
    run(byteArray);
}

bool clsCrypRC4::decipher(Bytes &byteArray)
{
    if (!m_keyed)
        return false;
    run(byteArray);
    return true;
}

void clsCrypRC4::run(Bytes &byteArray) const
{
    std::array<std::uint8_t, 256> S = m_state;
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    const std::size_t total = byteArray.size();
    std::uint8_t *const data = byteArray.data();
    CipherEnvelope::ProgressRule rule(total, progressHandler());
    // Between two reports the bytes run without a check each.
    std::size_t at = 0;
    while (at < total) {
        const std::size_t last = std::min(std::max(rule.nextReport(), at), total - 1);
        for (; at <= last; ++at) {
            i = static_cast<std::uint8_t>(i + 1);
            const std::uint8_t si = S[i];
            j = static_cast<std::uint8_t>(j + si);
            const std::uint8_t sj = S[j];
            S[i] = sj;
            S[j] = si;
            data[at] ^= S[static_cast<std::uint8_t>(si + sj)];
        }
        rule.afterBlock(last);
    }
    rule.finish();
}
