#pragma once

#include <cstdint>
#include <optional>

namespace ciphers {

// The cipher codes (Tipo) of the facade, with the numbers stored settings and other programs
// use for them.
enum class CipherCode : std::int32_t {
    Blowfish = 0,
    DES = 1,
    Gost = 2,
    RC4 = 3,
    Rijndael = 4,
    Serpent = 5,
    Skipjack = 6,
    TEA = 7,
    Twofish = 8,
};

// The code of a stored number; nothing for a number that names no cipher.
constexpr std::optional<CipherCode> cipherCodeOf(std::int32_t number)
{
    if (number < static_cast<std::int32_t>(CipherCode::Blowfish)
        || number > static_cast<std::int32_t>(CipherCode::Twofish))
        return std::nullopt;
    return static_cast<CipherCode>(number);
}

} // namespace ciphers
