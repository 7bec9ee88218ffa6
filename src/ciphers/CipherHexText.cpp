/*
 * Converts bytes to hex text and back: encoding looks up two upper-case digits per byte, and
 * decoding reads pairs leniently through DigitValue, never failing.
 */
#include "CipherHexText.h"

#include <algorithm>

namespace ciphers {

std::string CipherHexText::HexEncodeString(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.resize(text.size() * 2);
    std::size_t o = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // High nibble first: byte 0xAF gives 'A', then 'F'.
        out[o++] = kDigits[byte >> 4];
        out[o++] = kDigits[byte & 0x0F];
    }
    return out;
}

std::string CipherHexText::HexDecodeString(std::string_view text)
{
    std::string out;
    out.reserve((text.size() + 1) / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // An odd length leaves a single last character read alone: "ABC" gives 0xAB, then 0x0C.
        const std::size_t end = std::min(i + 2, text.size());
        int value = 0;
        for (std::size_t j = i; j < end; ++j) {
            const int digit = DigitValue(static_cast<unsigned char>(text[j]));
            // A non-digit ends the pair: "4G" gives 4, "G4" gives 0.
            if (digit < 0)
                break;
            value = value * 16 + digit;
        }
        out.push_back(static_cast<char>(value));
    }
    return out;
}

int CipherHexText::DigitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

} // namespace ciphers
