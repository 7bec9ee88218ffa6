#pragma once

// Helpers shared by the cipher tests: byte strings, fixed random words, and raw chaining
// through a cipher's public block routines (to build or read envelopes by hand).

#include "ciphers/CipherInterface.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace cipher_test {

using Bytes = CipherInterface::Bytes;

inline Bytes bytesOf(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// Bytes 0..255 in turn, then again, to the given length.
inline std::string rampText(std::size_t length, unsigned start = 0)
{
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>((start + i * 7) & 0xFF);
    return s;
}

inline CipherInterface::RandomSource fixedRandom(std::uint32_t first, std::uint32_t second)
{
    auto turn = std::make_shared<int>(0);
    return [=] {
        return (*turn)++ % 2 == 0 ? first : second;
    };
}

inline std::uint32_t wordBE(const Bytes &b, std::size_t at)
{
    return std::uint32_t {b[at]} << 24 | std::uint32_t {b[at + 1]} << 16
        | std::uint32_t {b[at + 2]} << 8 | b[at + 3];
}

inline void putBE(Bytes &b, std::size_t at, std::uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
}

// Chain-enciphers whole 8-byte blocks with a zero initial vector.
template<class Cipher> Bytes chainEncipher(const Cipher &c, Bytes plain)
{
    std::uint32_t cl = 0;
    std::uint32_t cr = 0;
    for (std::size_t at = 0; at + 8 <= plain.size(); at += 8) {
        cl ^= wordBE(plain, at);
        cr ^= wordBE(plain, at + 4);
        c.EncryptBlock(cl, cr);
        putBE(plain, at, cl);
        putBE(plain, at + 4, cr);
    }
    return plain;
}

template<class Cipher> Bytes chainDecipher(const Cipher &c, Bytes data)
{
    std::uint32_t pl = 0;
    std::uint32_t pr = 0;
    for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
        std::uint32_t l = wordBE(data, at);
        std::uint32_t r = wordBE(data, at + 4);
        const std::uint32_t nl = l;
        const std::uint32_t nr = r;
        c.DecryptBlock(l, r);
        putBE(data, at, l ^ pl);
        putBE(data, at + 4, r ^ pr);
        pl = nl;
        pr = nr;
    }
    return data;
}

// A plain envelope laid out by hand: random words and length little-endian, zero fill.
inline Bytes plainEnvelope(std::uint32_t r1, std::uint32_t r2, std::int32_t n, const Bytes &data,
                           std::size_t total)
{
    Bytes b(total, 0);
    const std::uint32_t fields[3] = {r1, r2, static_cast<std::uint32_t>(n)};
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < 4; ++i)
            b[4 * f + i] = static_cast<std::uint8_t>(fields[f] >> (8 * i));
    std::copy(data.begin(), data.end(), b.begin() + 12);
    return b;
}

inline Bytes readFile(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path &p, const Bytes &b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace cipher_test
