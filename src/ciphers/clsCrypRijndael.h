#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ciphers {

// Rijndael with a 256-bit block and a 256-bit key (14 rounds): not AES. Texts and the key
// are taken as their UTF-16 little-endian bytes; a message is framed as its length (32-bit,
// little-endian), its bytes and zero padding to a whole number of 32-byte blocks, each
// block enciphered alone, so equal texts under equal keys give equal cipher texts. The key
// is the first 32 bytes of the key text, zero-filled.
class clsCrypRijndael
{
public:
    using Bytes = std::vector<std::uint8_t>;

    clsCrypRijndael();

    // An empty text gives the one-block frame of length 0.
    std::u16string EncryptString(const std::u16string &Text, const std::u16string &Key = {},
                                 bool OutputInHex = false);
    // The whole file read as text of one Windows-1252 character per byte, enciphered as by
    // EncryptString and written as the cipher bytes. False, nothing written, when InFile is
    // missing or empty, OutFile exists and Overwrite is false, or on a read or write failure.
    bool EncryptFile(const std::filesystem::path &InFile, const std::filesystem::path &OutFile,
                     bool Overwrite = false, const std::u16string &Key = {});
    // The reverse; also false, with OutFile left as it was, when the file holds no frame
    // under this key (a wrong key, a damaged or foreign file).
    bool DecryptFile(const std::filesystem::path &InFile, const std::filesystem::path &OutFile,
                     bool Overwrite = false, const std::u16string &Key = {});
    // Text is read as hexadecimal digits, strictly: with IsTextInHex false the caller's Text
    // is first replaced by the digits of its Windows-1252 bytes. Throws CipherError 9 for
    // fewer than two or an odd number of digits and 13 for a character that is no digit.
    // A frame that does not fit the key gives "", never an error.
    std::u16string DecryptString(std::u16string &Text, const std::u16string &Key = {},
                                 bool IsTextInHex = false);

    // The block function under one 32-byte key; public for known-answer checks.
    class Schedule
    {
    public:
        explicit Schedule(const std::uint8_t *key32);
        void EncryptBlock(std::uint8_t *block) const;
        void DecryptBlock(std::uint8_t *block) const;

    private:
        std::array<std::uint32_t, 120> m_w;
        std::array<std::uint32_t, 120> m_dw;
    };

private:
    static Bytes EncryptFramed(const Bytes &message, const Bytes &password);
    // False when the bytes hold no frame under the key: a length that is not a whole number
    // of blocks, or a stored length below 0 or past the frame.
    static bool DecryptFramed(Bytes &cipher, const Bytes &password);
};

} // namespace ciphers
