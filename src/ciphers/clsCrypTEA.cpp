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

// A half-cycle adds to one word a function of the other, which has just grown by the
// previous half-cycle's increment d. Written for the new word w, each term waits for w;
// the shift left and the sum are instead taken from the old word, ahead, and d is added
// to them: only the shift right waits for w. From one increment to the next the chain is
// then add, shift, add and exclusive or, not five operations.
void clsCrypTEA::EncryptBlock(std::uint32_t &y, std::uint32_t &z) const
{
    constexpr auto Kept = CipherEnvelope::Kept;
    const auto [k0, k1, k2, k3] = m_k;
    std::uint32_t sum = kDelta;
    // The first half-cycle as written: z has no increment yet.
    std::uint32_t d = ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
    std::uint32_t before = y;
    y += d;
    // The half-cycle that adds to `into` a function of `from`, which was `before` and has
    // grown by d since; before and d become those of `into`.
    const auto half = [&](std::uint32_t &into, std::uint32_t from, std::uint32_t ka,
                          std::uint32_t kb) {
        const std::uint32_t shifted = Kept((before << 4) + ka) + (d << 4);
        const std::uint32_t summed = Kept(before + sum) + d;
        d = Kept(shifted ^ summed) ^ ((from >> 5) + kb);
        before = into;
        into += d;
    };
#pragma GCC unroll 32
    for (int cycle = 0; cycle < 31; ++cycle) {
        half(z, y, k2, k3);
        sum += kDelta;
        half(y, z, k0, k1);
    }
    half(z, y, k2, k3);
}

void clsCrypTEA::DecryptBlock(std::uint32_t &y, std::uint32_t &z) const
{
    std::array<Block, 1> one {{{y, z}}};
    decipherLanes(one);
    y = one[0][0];
    z = one[0][1];
}

void clsCrypTEA::DecryptBlocks(std::array<Block, kDecipherLanes> &blocks) const
{
    decipherLanes(blocks);
}

// The cycles backwards, each taken by every block before the next.
template<std::size_t N> void clsCrypTEA::decipherLanes(std::array<Block, N> &blocks) const
{
    // Named words, not bindings: the lanes' lambdas capture them.
    const std::uint32_t k0 = m_k[0];
    const std::uint32_t k1 = m_k[1];
    const std::uint32_t k2 = m_k[2];
    const std::uint32_t k3 = m_k[3];
    std::array<std::uint32_t, N> y;
    std::array<std::uint32_t, N> z;
    CipherEnvelope::EachLane<N>([&](auto b) {
        y[b] = blocks[b][0];
        z[b] = blocks[b][1];
    });
    std::uint32_t sum = kDelta * 32;
#pragma GCC unroll 32
    for (int cycle = 0; cycle < 32; ++cycle) {
        CipherEnvelope::EachLane<N>(
            [&](auto b) { z[b] -= ((y[b] << 4) + k2) ^ (y[b] + sum) ^ ((y[b] >> 5) + k3); });
        CipherEnvelope::EachLane<N>(
            [&](auto b) { y[b] -= ((z[b] << 4) + k0) ^ (z[b] + sum) ^ ((z[b] >> 5) + k1); });
        sum -= kDelta;
    }
    CipherEnvelope::EachLane<N>([&](auto b) { blocks[b] = {y[b], z[b]}; });
}

template class EnvelopeCipher<clsCrypTEA, 8>;

} // namespace ciphers
