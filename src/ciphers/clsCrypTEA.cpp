#include "clsCrypTEA.h"

namespace ciphers {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;

} // namespace

clsCrypTEA::clsCrypTEA() = default;

void clsCrypTEA::applyKey(const std::string &New_Value)
{
    std::uint8_t b[16] = {};
    for (std::size_t i = 0; i < 16 && i < New_Value.size(); ++i)
        b[i] = static_cast<std::uint8_t>(New_Value[i]);
    for (std::size_t i = 0; i < 4; ++i)
        m_k[i] = CipherEnvelope::GetWordBE(b + 4 * i);
}

void clsCrypTEA::EncryptBlock(std::uint32_t &y, std::uint32_t &z) const
{
    const auto [k0, k1, k2, k3] = m_k;
    std::uint32_t sum = 0;
    // Unrolled, the running sums become constants.
#pragma GCC unroll 32
    for (int cycle = 0; cycle < 32; ++cycle) {
        sum += kDelta;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
}

void clsCrypTEA::DecryptBlock(std::uint32_t &y, std::uint32_t &z) const
{
    const auto [k0, k1, k2, k3] = m_k;
    std::uint32_t sum = kDelta * 32;
#pragma GCC unroll 32
    for (int cycle = 0; cycle < 32; ++cycle) {
        z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
        y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        sum -= kDelta;
    }
}

} // namespace ciphers
