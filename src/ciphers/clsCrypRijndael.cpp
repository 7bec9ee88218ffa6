/*
 * Rijndael with 32-byte blocks, a 32-byte key and 14 rounds, table-driven, wrapped in a
 * length-prefixed frame for strings and files. The field tables are built at compile time.
 * Schedule expands a key once into forward round keys and reversed, InvMixColumns-adjusted inverse
 * keys, and runRounds takes either set with matching ShiftRows offsets and tables. EncryptFramed
 * and DecryptFramed add and check the frame; the string and file methods turn text into UTF-16LE
 * bytes before framing and use hex or Windows-1252 for the cipher text.
 */
#include "clsCrypRijndael.h"

#include "CipherError.h"
#include "CipherFile.h"
#include "CipherHexText.h"
#include "runtime/CodePage1252.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace ciphers {

namespace {

// Block size in bytes: eight 32-bit columns, not the 16 bytes of AES.
constexpr std::size_t kBlock = 32;
constexpr std::size_t kRounds = 14;

// Multiplication by 02 in GF(2^8): shift left, and reduce by 0x1B when the top bit falls out, e.g.
// 0x80 gives 0x1B and 0x57 gives 0xAE.
constexpr std::uint8_t xtime(std::uint8_t a)
{
    return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}

struct FieldTables
{
    std::array<std::uint8_t, 256> sbox;
    std::array<std::uint8_t, 256> inverse;
    std::array<std::uint32_t, 256> forward; // MixColumns column (02 01 01 03) times S[x]
    std::array<std::uint32_t, 256> backward; // InvMixColumns column (0E 09 0D 0B) times S^-1[x]
    std::array<std::uint8_t, 30> rc;
};

// Everything is derived in constexpr code, so the tables cost nothing at run time and cannot drift
// from the field arithmetic.
constexpr FieldTables makeTables()
{
    FieldTables t {};
    // Logarithms to the base 03 in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
    std::array<std::uint8_t, 256> antilog {};
    std::array<std::uint8_t, 256> logarithm {};
    antilog[0] = 1;
    for (unsigned i = 1; i < 256; ++i) {
        // a ^ xtime(a) is a times 03, so antilog[i] is 03^i and each nonzero byte appears once
        // over i = 1 to 255.
        antilog[i] = antilog[i - 1] ^ xtime(antilog[i - 1]);
        logarithm[antilog[i]] = static_cast<std::uint8_t>(i);
    }
    // 03 has order 255, so antilog[255] is 1 again and the loop left log(1) at 255; zero is the
    // canonical value, and mul works modulo 255 either way.
    logarithm[1] = 0;
    const auto mul = [&](unsigned a, unsigned b) -> std::uint8_t {
        return (a && b) ? antilog[(logarithm[a] + logarithm[b]) % 255] : 0;
    };
    // Zero has no inverse, so its entry is the affine constant alone.
    t.sbox[0] = 0x63;
    t.inverse[0x63] = 0;
    for (unsigned x = 1; x < 256; ++x) {
        // The inverse of x is 03^(255 - log x); the loop below adds the four left rotations of it
        // and then 0x63, the Rijndael affine map.
        const unsigned inv = antilog[(255 - logarithm[x]) % 255];
        unsigned y = inv;
        for (unsigned r = 1; r <= 4; ++r)
            y ^= ((inv << r) | (inv >> (8 - r))) & 0xFF;
        y ^= 0x63;
        t.sbox[x] = static_cast<std::uint8_t>(y);
        t.inverse[y] = static_cast<std::uint8_t>(x);
    }
    // Round constants 01, 02, 04, … by repeated xtime; the key schedule reads only the first
    // seven.
    t.rc[0] = 1;
    for (std::size_t k = 1; k < t.rc.size(); ++k)
        t.rc[k] = xtime(t.rc[k - 1]);
    for (unsigned x = 0; x < 256; ++x) {
        const std::uint8_t s = t.sbox[x];
        const std::uint8_t s2 = xtime(s);
        // Column bytes from the low end are 02·s, s, s, 03·s: what the byte in row 0 adds to its
        // column after SubBytes and MixColumns.
        t.forward[x] = std::uint32_t {s2} | std::uint32_t {s} << 8 | std::uint32_t {s} << 16
            | std::uint32_t {static_cast<std::uint8_t>(s2 ^ s)} << 24;
        const std::uint8_t v = t.inverse[x];
        t.backward[x] = std::uint32_t {mul(0x0E, v)} | std::uint32_t {mul(0x09, v)} << 8
            | std::uint32_t {mul(0x0D, v)} << 16 | std::uint32_t {mul(0x0B, v)} << 24;
    }
    return t;
}

constexpr FieldTables kTables = makeTables();

// The round tables rotated for each row, so a round needs no rotation.
using RowTables = std::array<std::array<std::uint32_t, 256>, 4>;

// Row r's table is T rotated left by 8r bits, so the same products land r rows lower in the
// column.
constexpr RowTables rotated(const std::array<std::uint32_t, 256> &T)
{
    RowTables r {};
    for (unsigned x = 0; x < 256; ++x) {
        for (unsigned row = 0; row < 4; ++row)
            r[row][x] = row == 0 ? T[x] : (T[x] << (8 * row)) | (T[x] >> (32 - 8 * row));
    }
    return r;
}

constexpr RowTables kForwardRows = rotated(kTables.forward);
constexpr RowTables kBackwardRows = rotated(kTables.backward);

inline unsigned byteOf(std::uint32_t w, unsigned n)
{
    return (w >> (8 * n)) & 0xFF;
}

// S-box on each of the four bytes of a key-schedule word.
std::uint32_t subWord(std::uint32_t w)
{
    return std::uint32_t {kTables.sbox[byteOf(w, 0)]}
    | std::uint32_t {kTables.sbox[byteOf(w, 1)]} << 8
        | std::uint32_t {kTables.sbox[byteOf(w, 2)]} << 16
        | std::uint32_t {kTables.sbox[byteOf(w, 3)]} << 24;
}

// InvMixColumns of one column: the backward table undoes the S-box it holds.
std::uint32_t invMixColumn(std::uint32_t w)
{
    // backward[x] holds the products for inverse[x], so indexing it with sbox[b] leaves the plain
    // InvMixColumns products of b.
    const auto &T = kBackwardRows;
    return T[0][kTables.sbox[byteOf(w, 0)]] ^ T[1][kTables.sbox[byteOf(w, 1)]]
        ^ T[2][kTables.sbox[byteOf(w, 2)]] ^ T[3][kTables.sbox[byteOf(w, 3)]];
}

// Columns are stored little-endian: byte 0 of a column, row 0, is the low byte of the word.
std::uint32_t getLE(const std::uint8_t *p)
{
    return std::uint32_t {p[0]} | std::uint32_t {p[1]} << 8 | std::uint32_t {p[2]} << 16
        | std::uint32_t {p[3]} << 24;
}

void putLE(std::uint32_t w, std::uint8_t *p)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(w >> (8 * i));
}

// One round over eight columns. ShiftRows moves rows 1, 2 and 3 by 1, 3 and 4 columns
// (forward) or back by the same (7, 5 and 4 forward); T holds the round table per row.
template<unsigned O1, unsigned O2, unsigned O3>
inline void round(const std::uint32_t *x, std::uint32_t *y, const std::uint32_t *key,
                  const RowTables &T)
{
#pragma GCC unroll 8
    for (unsigned c = 0; c < 8; ++c) {
        // Column c takes row 0 from itself and rows 1 to 3 from columns c+O1, c+O2 and c+O3 mod 8,
        // which is ShiftRows folded into the lookups.
        y[c] = key[c] ^ T[0][byteOf(x[c], 0)] ^ T[1][byteOf(x[(c + O1) & 7], 1)]
            ^ T[2][byteOf(x[(c + O2) & 7], 2)] ^ T[3][byteOf(x[(c + O3) & 7], 3)];
    }
}

// The last round: the S-box alone, no mixing.
template<unsigned O1, unsigned O2, unsigned O3>
inline void lastRound(const std::uint32_t *x, std::uint32_t *y, const std::uint32_t *key,
                      const std::array<std::uint8_t, 256> &S)
{
    for (unsigned c = 0; c < 8; ++c) {
        y[c] = key[c]
            ^ (std::uint32_t {S[byteOf(x[c], 0)]}
               | std::uint32_t {S[byteOf(x[(c + O1) & 7], 1)]} << 8
               | std::uint32_t {S[byteOf(x[(c + O2) & 7], 2)]} << 16
               | std::uint32_t {S[byteOf(x[(c + O3) & 7], 3)]} << 24);
    }
}

// The forward pass takes offsets 1, 3, 4 with the forward tables and S-box; the inverse takes 7,
// 5, 4, which undo them mod 8, with the backward tables and inverse S-box. keys holds 15 round
// keys of 8 words.
template<unsigned O1, unsigned O2, unsigned O3>
void runRounds(std::uint8_t *block, const std::array<std::uint32_t, 120> &keys, const RowTables &T,
               const std::array<std::uint8_t, 256> &S)
{
    std::uint32_t x[8];
    std::uint32_t y[8];
    for (unsigned c = 0; c < 8; ++c)
        x[c] = getLE(block + 4 * c) ^ keys[c];
    // Rounds 1 to 12 in pairs, back and forth between the two arrays, then 13 and 14.
    for (std::size_t n = 1; n < kRounds - 1; n += 2) {
        round<O1, O2, O3>(x, y, &keys[8 * n], T);
        round<O1, O2, O3>(y, x, &keys[8 * (n + 1)], T);
    }
    // The loop ended with its result in x after round 12, so round 13 writes y and the last round
    // writes back into x, which is what is stored.
    round<O1, O2, O3>(x, y, &keys[8 * (kRounds - 1)], T);
    lastRound<O1, O2, O3>(y, x, &keys[8 * kRounds], S);
    for (unsigned c = 0; c < 8; ++c)
        putLE(x[c], block + 4 * c);
}

// Each code unit becomes two bytes, low first; a one-character text gives two bytes.
template<class Unit> clsCrypRijndael::Bytes utf16Bytes(const std::basic_string<Unit> &text)
{
    clsCrypRijndael::Bytes out;
    out.reserve(2 * text.size());
    for (const Unit u : text) {
        const auto v = static_cast<std::uint16_t>(u);
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

// The text whose UTF-16 little-endian bytes these are; an odd last byte stands alone.
std::u16string fromUtf16Bytes(const std::uint8_t *p, std::size_t n)
{
    std::u16string out;
    out.reserve((n + 1) / 2);
    for (std::size_t i = 0; i < n; i += 2)
        out.push_back(static_cast<char16_t>(p[i] | (i + 1 < n ? p[i + 1] << 8 : 0)));
    return out;
}

char16_t charOfByte(std::uint8_t b)
{
    return rt::cp1252Char(b).unicode();
}

// The Windows-1252 byte of a character, "?" when the code page has none.
std::uint8_t byteOfChar(char16_t c)
{
    const int b = rt::cp1252Byte(QChar(c));
    return static_cast<std::uint8_t>(b < 0 ? '?' : b);
}

// The key's UTF-16LE bytes, cut or zero-filled to 32: "abc" gives 6 bytes and 26 zeros, and
// characters past the sixteenth are ignored.
clsCrypRijndael::Bytes passwordBytes(const std::u16string &key)
{
    clsCrypRijndael::Bytes b = utf16Bytes(key);
    b.resize(32, 0);
    return b;
}

} // namespace

// key32 must point to 32 readable bytes. m_w gets 120 words, eight per round key for rounds 0 to
// 14.
clsCrypRijndael::Schedule::Schedule(const std::uint8_t *key32)
{
    auto &w = m_w;
    for (std::size_t i = 0; i < 8; ++i)
        w[i] = getLE(key32 + 4 * i);
    for (std::size_t i = 8; i < w.size(); ++i) {
        std::uint32_t t = w[i - 1];
        // With an eight-word key, every eighth word takes RotWord, SubWord and a round constant;
        // on little-endian words RotWord is a right rotation by 8, and the constant goes into the
        // low byte, row 0.
        if (i % 8 == 0)
            t = subWord(std::rotr(t, 8)) ^ kTables.rc[i / 8 - 1];
        else if (i % 8 == 4)
            t = subWord(t);
        w[i] = w[i - 8] ^ t;
    }
    // The equivalent inverse cipher: round keys in reverse, the inner ones through
    // InvMixColumns.
    for (std::size_t r = 0; r <= kRounds; ++r) {
        // Decrypt round key r is forward round key 14 - r; rounds 0 and 14 bracket no mixing, so
        // only the thirteen inner keys are passed through InvMixColumns.
        for (std::size_t c = 0; c < 8; ++c) {
            const std::uint32_t k = w[8 * (kRounds - r) + c];
            m_dw[8 * r + c] = (r == 0 || r == kRounds) ? k : invMixColumn(k);
        }
    }
}

void clsCrypRijndael::Schedule::EncryptBlock(std::uint8_t *block) const
{
    runRounds<1, 3, 4>(block, m_w, kForwardRows, kTables.sbox);
}

void clsCrypRijndael::Schedule::DecryptBlock(std::uint8_t *block) const
{
    runRounds<7, 5, 4>(block, m_dw, kBackwardRows, kTables.inverse);
}

clsCrypRijndael::clsCrypRijndael() = default;

clsCrypRijndael::Bytes clsCrypRijndael::EncryptFramed(const Bytes &message, const Bytes &password)
{
    const std::size_t L = message.size();
    // The length must fit the signed 32-bit prefix that DecryptFramed reads back, with room for
    // the padding.
    if (L > static_cast<std::size_t>(INT32_MAX) - kBlock)
        throw std::length_error("Data too long for the Rijndael frame");
    // Four bytes of length, the message, then zeros up to a whole block: L = 10 or 28 gives E =
    // 32, L = 29 gives 64.
    const std::size_t E = (L + 4 + kBlock - 1) / kBlock * kBlock;
    Bytes frame(E, 0);
    putLE(static_cast<std::uint32_t>(L), frame.data());
    std::copy(message.begin(), message.end(), frame.begin() + 4);
    const Schedule schedule(password.data());
    for (std::size_t at = 0; at < E; at += kBlock)
        schedule.EncryptBlock(frame.data() + at);
    return frame;
}

bool clsCrypRijndael::DecryptFramed(Bytes &cipher, const Bytes &password)
{
    const std::size_t E = cipher.size();
    // These checks leave cipher untouched; after deciphering, a rejected length leaves cipher
    // holding the deciphered blocks.
    if (E == 0 || E % kBlock != 0)
        return false;
    const Schedule schedule(password.data());
    for (std::size_t at = 0; at < E; at += kBlock)
        schedule.DecryptBlock(cipher.data() + at);
    // A prefix read as negative, or longer than the E - 4 bytes that follow it, means a wrong key
    // or damaged data: with E = 32, L may be 0 to 28.
    const auto L = static_cast<std::int32_t>(getLE(cipher.data()));
    if (L < 0 || static_cast<std::size_t>(L) > E - 4)
        return false;
    // Drop the prefix, then the zero padding after the message.
    cipher.erase(cipher.begin(), cipher.begin() + 4);
    cipher.resize(static_cast<std::size_t>(L));
    return true;
}

std::u16string clsCrypRijndael::EncryptString(const std::u16string &Text, const std::u16string &Key,
                                              bool OutputInHex)
{
    // Text and key both go through UTF-16LE, so each character costs two bytes of the frame.
    const Bytes cipher = EncryptFramed(utf16Bytes(Text), passwordBytes(Key));
    std::u16string out;
    if (OutputInHex) {
        const std::string hex =
            CipherHexText::HexEncodeString(std::string(cipher.begin(), cipher.end()));
        out.assign(hex.begin(), hex.end());
    } else {
        out.reserve(cipher.size());
        for (const std::uint8_t b : cipher)
            out.push_back(charOfByte(b));
    }
    return out;
}

std::u16string clsCrypRijndael::DecryptString(std::u16string &Text, const std::u16string &Key,
                                              bool IsTextInHex)
{
    // Text in Windows-1252 form is turned back into its bytes and then into hex, so one parser
    // serves both forms; Text itself is replaced by the hex.
    if (!IsTextInHex) {
        std::string bytes;
        bytes.reserve(Text.size());
        for (const char16_t c : Text)
            bytes.push_back(static_cast<char>(byteOfChar(c)));
        const std::string hex = CipherHexText::HexEncodeString(bytes);
        Text.assign(hex.begin(), hex.end());
    }
    const std::size_t n = Text.size();
    // A bad digit is reported before an odd digit count, since the loop runs first and skips only
    // the unpaired last digit.
    if (n < 2)
        throw CipherError(rt::ErrSubscript, {});
    Bytes cipher(n / 2);
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const int high = CipherHexText::DigitValue(Text[i]);
        const int low = CipherHexText::DigitValue(Text[i + 1]);
        if (high < 0 || low < 0)
            throw CipherError(rt::ErrTypeMismatch, {});
        cipher[i / 2] = static_cast<std::uint8_t>(16 * high + low);
    }
    if (n % 2 != 0)
        throw CipherError(rt::ErrSubscript, {}); // the last digit has no place
    // A wrong key or a damaged frame gives an empty string rather than an error.
    if (!DecryptFramed(cipher, passwordBytes(Key)))
        return {};
    return fromUtf16Bytes(cipher.data(), cipher.size());
}

// Every exception becomes false. Each file byte becomes its Windows-1252 character and then two
// UTF-16LE bytes, so the frame holds twice the file's length plus four, padded.
bool clsCrypRijndael::EncryptFile(const std::filesystem::path &InFile,
                                  const std::filesystem::path &OutFile, bool Overwrite,
                                  const std::u16string &Key)
{
    try {
        Bytes plain;
        // An empty file has no message to frame.
        if (!CipherFile::ReadInput(InFile, OutFile, Overwrite, plain) || plain.empty())
            return false;
        std::u16string text;
        text.reserve(plain.size());
        for (const std::uint8_t b : plain)
            text.push_back(charOfByte(b));
        return CipherFile::Replace(OutFile, EncryptFramed(utf16Bytes(text), passwordBytes(Key)));
    } catch (...) {
        return false;
    }
}

bool clsCrypRijndael::DecryptFile(const std::filesystem::path &InFile,
                                  const std::filesystem::path &OutFile, bool Overwrite,
                                  const std::u16string &Key)
{
    try {
        Bytes cipher;
        if (!CipherFile::ReadInput(InFile, OutFile, Overwrite, cipher))
            return false;
        // No frame under this key: the file stays as it was rather than becoming empty. An
        // empty message is no file's either, since an empty file is never enciphered: a frame
        // that says so is a damaged or made-up file.
        if (!DecryptFramed(cipher, passwordBytes(Key)) || cipher.empty())
            return false;
        // The reverse of EncryptFile's mapping: UTF-16LE to characters, then each character to its
        // Windows-1252 byte, with "?" for characters the code page lacks.
        const std::u16string text = fromUtf16Bytes(cipher.data(), cipher.size());
        Bytes plain;
        plain.reserve(text.size());
        for (const char16_t c : text)
            plain.push_back(byteOfChar(c));
        return CipherFile::Replace(OutFile, plain);
    } catch (...) {
        return false;
    }
}

} // namespace ciphers
