#pragma once

// Helpers shared by the cipher tests: byte strings, fixed random words, raw chaining
// through a cipher's public block routines (to build or read envelopes by hand), and the
// texts the facade must give back.

#include "ciphers/CipherEnvelope.h"
#include "ciphers/CipherInterface.h"
#include "runtime/CodePage1252.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace cipher_test {

using Bytes = ciphers::CipherInterface::Bytes;

inline Bytes bytesOf(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

inline std::string keyOf(const Bytes &b)
{
    return std::string(b.begin(), b.end());
}

// Bytes 0..255 in turn, then again, to the given length.
inline std::string rampText(std::size_t length, unsigned start = 0)
{
    std::string s(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>((start + i * 7) & 0xFF);
    return s;
}

inline ciphers::CipherInterface::RandomSource fixedRandom(std::uint32_t first, std::uint32_t second)
{
    auto turn = std::make_shared<int>(0);
    return [=] {
        return (*turn)++ % 2 == 0 ? first : second;
    };
}

// The block routines of an envelope cipher over every whole block of the data, with the
// words read in the cipher's order; chained with a zero initial vector or each block alone.
template<class Cipher> Bytes runBlocks(const Cipher &c, Bytes data, bool encipherIt, bool chained)
{
    constexpr std::size_t B = Cipher::kBlockSize;
    constexpr auto order = Cipher::kWordOrder;
    std::array<std::uint32_t, B / 4> chain {};
    for (std::size_t at = 0; at + B <= data.size(); at += B) {
        std::array<std::uint32_t, B / 4> words;
        for (std::size_t i = 0; i < B / 4; ++i)
            words[i] = ciphers::CipherEnvelope::GetWord<order>(data.data() + at + 4 * i);
        const auto input = words;
        if (encipherIt && chained) {
            for (std::size_t i = 0; i < B / 4; ++i)
                words[i] ^= chain[i];
        }
        std::apply(
            [&](auto &...w) {
                if (encipherIt)
                    c.EncryptBlock(w...);
                else
                    c.DecryptBlock(w...);
            },
            words);
        if (chained) {
            if (!encipherIt) {
                for (std::size_t i = 0; i < B / 4; ++i)
                    words[i] ^= chain[i];
            }
            chain = encipherIt ? words : input;
        }
        for (std::size_t i = 0; i < B / 4; ++i)
            ciphers::CipherEnvelope::PutWord<order>(words[i], data.data() + at + 4 * i);
    }
    return data;
}

template<class Cipher> Bytes chainEncipher(const Cipher &c, Bytes plain)
{
    return runBlocks(c, std::move(plain), true, true);
}

template<class Cipher> Bytes chainDecipher(const Cipher &c, Bytes data)
{
    return runBlocks(c, std::move(data), false, true);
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

// The envelope of the data laid out by hand and chained by an independent block function
// (enciphering B bytes in place), as another implementation of the cipher would.
inline Bytes oracleEnvelope(const Bytes &data, std::size_t B, std::uint32_t r1, std::uint32_t r2,
                            const std::function<void(std::uint8_t *)> &encipherBlock)
{
    const std::size_t total = (data.size() + 12 + B - 1) / B * B;
    Bytes b = plainEnvelope(r1, r2, static_cast<std::int32_t>(data.size()), data, total);
    Bytes previous(B, 0);
    for (std::size_t at = 0; at < total; at += B) {
        for (std::size_t i = 0; i < B; ++i)
            b[at + i] ^= previous[i];
        encipherBlock(b.data() + at);
        std::copy(b.begin() + at, b.begin() + at + B, previous.begin());
    }
    return b;
}

// Deterministic pseudo-random bytes for the library cross-checks.
inline Bytes randomBytes(std::mt19937 &rng, std::size_t n)
{
    Bytes b(n);
    for (auto &x : b)
        x = static_cast<std::uint8_t>(rng());
    return b;
}

using BlockOracle = std::function<void(std::uint8_t *)>;

// Envelopes of random buffers under random keys, each as an independent implementation of
// the cipher makes it (oracle(key) enciphers one block in place), and each deciphered back
// by a new object.
template<class Cipher>
void expectEnvelopesAgree(std::uint32_t seed,
                          const std::function<std::string(std::mt19937 &)> &makeKey,
                          const std::function<BlockOracle(const std::string &)> &oracle)
{
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        const std::string key = makeKey(rng);
        const Bytes data = randomBytes(rng, rng() % 300);
        const std::uint32_t r1 = rng() & 0x7FFFFFFF;
        const std::uint32_t r2 = rng() & 0x7FFFFFFF;
        SCOPED_TRACE(round);
        Cipher sealer;
        sealer.setRandomSource(fixedRandom(r1, r2));
        Bytes sealed = data;
        sealer.EncryptByte(sealed, key);
        ASSERT_EQ(sealed, oracleEnvelope(data, Cipher::kBlockSize, r1, r2, oracle(key)));
        ASSERT_TRUE(Cipher().DecryptByte(sealed, key));
        ASSERT_EQ(sealed, data);
    }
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

// Texts for the facade's round trips: empty, short, accented, every character of the code
// page (bytes 0..255) once, and many times over.
inline QStringList facadeTexts()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(static_cast<char>(b));
    const QString wholeCodePage = rt::fromCp1252(bytes);
    return {QString(), QStringLiteral("a"), QStringLiteral("Conteúdo €"), wholeCodePage,
            wholeCodePage.repeated(40)};
}

} // namespace cipher_test
