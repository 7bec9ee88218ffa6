/*
 * Skipjack's block routines for the envelope. applyKey repeats the key text's bytes over the
 * 128-byte table, which G reads four bytes per step. EncryptBlock runs steps k = 1 to 32 as eight
 * of rule A and eight of rule B, twice. decipherLanes undoes them from k = 32 down, with inverseG
 * undoing G; DecryptBlock goes through it with one lane and DecryptBlocks with kDecipherLanes
 * lanes. The explicit instantiation at the end compiles the envelope's loops in this file.
 */
#include "clsCrypSkipjack.h"

namespace ciphers {

namespace {

// The published F-table.
constexpr std::uint8_t F[256] = {
    0xA3, 0xD7, 0x09, 0x83, 0xF8, 0x48, 0xF6, 0xF4, 0xB3, 0x21, 0x15, 0x78, 0x99, 0xB1, 0xAF, 0xF9,
    0xE7, 0x2D, 0x4D, 0x8A, 0xCE, 0x4C, 0xCA, 0x2E, 0x52, 0x95, 0xD9, 0x1E, 0x4E, 0x38, 0x44, 0x28,
    0x0A, 0xDF, 0x02, 0xA0, 0x17, 0xF1, 0x60, 0x68, 0x12, 0xB7, 0x7A, 0xC3, 0xE9, 0xFA, 0x3D, 0x53,
    0x96, 0x84, 0x6B, 0xBA, 0xF2, 0x63, 0x9A, 0x19, 0x7C, 0xAE, 0xE5, 0xF5, 0xF7, 0x16, 0x6A, 0xA2,
    0x39, 0xB6, 0x7B, 0x0F, 0xC1, 0x93, 0x81, 0x1B, 0xEE, 0xB4, 0x1A, 0xEA, 0xD0, 0x91, 0x2F, 0xB8,
    0x55, 0xB9, 0xDA, 0x85, 0x3F, 0x41, 0xBF, 0xE0, 0x5A, 0x58, 0x80, 0x5F, 0x66, 0x0B, 0xD8, 0x90,
    0x35, 0xD5, 0xC0, 0xA7, 0x33, 0x06, 0x65, 0x69, 0x45, 0x00, 0x94, 0x56, 0x6D, 0x98, 0x9B, 0x76,
    0x97, 0xFC, 0xB2, 0xC2, 0xB0, 0xFE, 0xDB, 0x20, 0xE1, 0xEB, 0xD6, 0xE4, 0xDD, 0x47, 0x4A, 0x1D,
    0x42, 0xED, 0x9E, 0x6E, 0x49, 0x3C, 0xCD, 0x43, 0x27, 0xD2, 0x07, 0xD4, 0xDE, 0xC7, 0x67, 0x18,
    0x89, 0xCB, 0x30, 0x1F, 0x8D, 0xC6, 0x8F, 0xAA, 0xC8, 0x74, 0xDC, 0xC9, 0x5D, 0x5C, 0x31, 0xA4,
    0x70, 0x88, 0x61, 0x2C, 0x9F, 0x0D, 0x2B, 0x87, 0x50, 0x82, 0x54, 0x64, 0x26, 0x7D, 0x03, 0x40,
    0x34, 0x4B, 0x1C, 0x73, 0xD1, 0xC4, 0xFD, 0x3B, 0xCC, 0xFB, 0x7F, 0xAB, 0xE6, 0x3E, 0x5B, 0xA5,
    0xAD, 0x04, 0x23, 0x9C, 0x14, 0x51, 0x22, 0xF0, 0x29, 0x79, 0x71, 0x7E, 0xFF, 0x8C, 0x0E, 0xE2,
    0x0C, 0xEF, 0xBC, 0x72, 0x75, 0x6F, 0x37, 0xA1, 0xEC, 0xD3, 0x8E, 0x62, 0x8B, 0x86, 0x10, 0xE8,
    0x08, 0x77, 0x11, 0xBE, 0x92, 0x4F, 0x24, 0xC5, 0x32, 0x36, 0x9D, 0xCF, 0xF3, 0xA6, 0xBB, 0xAC,
    0x5E, 0x6C, 0xA9, 0x13, 0x57, 0x25, 0xB5, 0xE3, 0xBD, 0xA8, 0x3A, 0x01, 0x05, 0x59, 0x2A, 0x46,
};

} // namespace

clsCrypSkipjack::clsCrypSkipjack() = default;

void clsCrypSkipjack::applyKey(const std::string &New_Value)
{
    // n must not be zero, since i % n divides by it. With a 10-byte key, entry i holds key byte i
    // mod 10, so step 3 reads entries 8 to 11: key bytes 8, 9, 0 and 1. This is the repetition the
    // standard's key schedule takes from an 80-bit key.
    const std::size_t n = New_Value.size();
    for (std::size_t i = 0; i < m_keyTable.size(); ++i)
        m_keyTable[i] = static_cast<std::uint8_t>(New_Value[i % n]);
}

void clsCrypSkipjack::EncryptBlock(std::uint32_t &A, std::uint32_t &B) const
{
    const std::uint8_t *const key = m_keyTable.data();
    // G of step k uses key table entries 4(k-1) to 4(k-1)+3.
    const auto G = [key](unsigned w, unsigned k) -> unsigned {
        // Four Feistel rounds on the word's two bytes, each XORing into one byte F of the other
        // byte XOR a key byte; the result stays below 0x10000.
        const std::uint8_t *const cv = key + 4 * (k - 1);
        unsigned g1 = w >> 8;
        unsigned g2 = w & 0xFF;
        g1 ^= F[g2 ^ cv[0]];
        g2 ^= F[g1 ^ cv[1]];
        g1 ^= F[g2 ^ cv[2]];
        g2 ^= F[g1 ^ cv[3]];
        return g1 << 8 | g2;
    };
    unsigned w1 = A >> 16;
    unsigned w2 = A & 0xFFFF;
    unsigned w3 = B >> 16;
    unsigned w4 = B & 0xFFFF;
    unsigned k = 1;
    for (int half = 0; half < 2; ++half) {
        // w1 takes G(w1) XOR w4 XOR k, w2 takes G(w1), and w3 and w4 take the old w2 and w3. The
        // new w1 is worked out before w4 is overwritten.
        for (int step = 0; step < 8; ++step, ++k) { // rule A
            const unsigned g = G(w1, k);
            const unsigned newW1 = g ^ w4 ^ k;
            w4 = w3;
            w3 = w2;
            w2 = g;
            w1 = newW1;
        }
        for (int step = 0; step < 8; ++step, ++k) { // rule B
            // w1 takes w4, w2 takes G(w1), w3 takes w1 XOR w2 XOR k, and w4 takes the old w3. Both
            // new words come from the old values before any of them is written.
            const unsigned newW3 = w1 ^ w2 ^ k;
            const unsigned newW1 = w4;
            w4 = w3;
            w2 = G(w1, k);
            w3 = newW3;
            w1 = newW1;
        }
    }
    // Every word stays below 0x10000, since G gives two bytes and k is at most 32, so the two
    // halves do not overlap.
    A = w1 << 16 | w2;
    B = w3 << 16 | w4;
}

void clsCrypSkipjack::DecryptBlock(std::uint32_t &A, std::uint32_t &B) const
{
    // A one-lane array lets the single block share the lane code.
    std::array<Block, 1> one {{{A, B}}};
    decipherLanes(one);
    A = one[0][0];
    B = one[0][1];
}

void clsCrypSkipjack::DecryptBlocks(std::array<Block, kDecipherLanes> &blocks) const
{
    decipherLanes(blocks);
}

// The steps backwards, each taken by every block before the next.
template<std::size_t N> void clsCrypSkipjack::decipherLanes(std::array<Block, N> &blocks) const
{
    const std::uint8_t *const key = m_keyTable.data();
    // Runs G's four rounds backwards, key bytes 3 down to 0, so inverseG(G(w, k), k) gives w back.
    const auto inverseG = [key](unsigned w, unsigned k) -> unsigned {
        const std::uint8_t *const cv = key + 4 * (k - 1);
        unsigned g5 = w >> 8;
        unsigned g6 = w & 0xFF;
        g6 ^= F[g5 ^ cv[3]];
        g5 ^= F[g6 ^ cv[2]];
        g6 ^= F[g5 ^ cv[1]];
        g5 ^= F[g6 ^ cv[0]];
        return g5 << 8 | g6;
    };
    std::array<unsigned, N> w1;
    std::array<unsigned, N> w2;
    std::array<unsigned, N> w3;
    std::array<unsigned, N> w4;
    CipherEnvelope::EachLane<N>([&](auto b) {
        w1[b] = blocks[b][0] >> 16;
        w2[b] = blocks[b][0] & 0xFFFF;
        w3[b] = blocks[b][1] >> 16;
        w4[b] = blocks[b][1] & 0xFFFF;
    });
    // Steps are undone from the last, so k counts down from 32 and the rule B group comes first in
    // each half.
    unsigned k = 32;
    for (int half = 0; half < 2; ++half) {
        for (int step = 0; step < 8; ++step, --k) { // rule B backwards
            CipherEnvelope::EachLane<N>([&](auto b) {
                // G's input in rule B was the old w1, whose image now sits in w2. inverseG
                // recovers it, and w2 comes back as w3 XOR it XOR k.
                const unsigned g = inverseG(w2[b], k);
                const unsigned newW2 = g ^ w3[b] ^ k;
                w3[b] = w4[b];
                w4[b] = w1[b];
                w1[b] = g;
                w2[b] = newW2;
            });
        }
        for (int step = 0; step < 8; ++step, --k) { // rule A backwards
            CipherEnvelope::EachLane<N>([&](auto b) {
                const unsigned g = inverseG(w2[b], k);
                // In rule A, w2 held G of the old w1 and w1 held that XOR w4 XOR k, so the old w4
                // is w1 XOR w2 XOR k.
                const unsigned newW4 = w1[b] ^ w2[b] ^ k;
                w2[b] = w3[b];
                w3[b] = w4[b];
                w4[b] = newW4;
                w1[b] = g;
            });
        }
    }
    CipherEnvelope::EachLane<N>([&](auto b) {
        blocks[b] = {w1[b] << 16 | w2[b], w3[b] << 16 | w4[b]};
    });
}

// Matches the header's extern declaration, so the envelope's loops are compiled here alongside the
// block routines.
template class EnvelopeCipher<clsCrypSkipjack, 8>;

} // namespace ciphers
