#pragma once

#include <string>
#include <string_view>

namespace ciphers {

// The text form of an envelope: two upper-case hexadecimal digits per byte, no separators.
class CipherHexText
{
public:
    static std::string HexEncodeString(std::string_view text);
    // Reads two characters at a time (a last single one alone), each pair as a hexadecimal
    // number of either case up to its first non-digit; a pair with no leading digit gives 0.
    static std::string HexDecodeString(std::string_view text);
    // The value of one hexadecimal digit of either case; -1 for any other character.
    static int DigitValue(char32_t c);
};

} // namespace ciphers
