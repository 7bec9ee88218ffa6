#pragma once

#include "CipherCode.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ciphers {

class CipherInterface;
class clsCrypRijndael;
class clsCrypSerpent;

// The program's one way to its ciphers: texts to hexadecimal cipher text and back, and
// files enciphered in place, with the cipher chosen by its code (Tipo). A stored number
// (other programs pass them) goes in as it is: one that names no cipher does nothing.
// Cipher objects are made on first use, so a facade costs next to nothing to create.
class clsEncripta
{
public:
    clsEncripta();
    ~clsEncripta();
    clsEncripta(const clsEncripta &) = delete;
    clsEncripta &operator=(const clsEncripta &) = delete;

    // Enciphers (resp. deciphers) the file in place. True when the file was replaced;
    // false, with the file untouched, on any failure, including a wrong key or damaged
    // data when deciphering. Serpent shows "Este Não Funciona!"; an unknown number does
    // nothing.
    bool EncryptFile(CipherCode Tipo, const QString &Password, const QString &FileName);
    bool DecryptFile(CipherCode Tipo, const QString &Password, const QString &FileName);
    bool EncryptFile(std::int32_t Tipo, const QString &Password, const QString &FileName);
    bool DecryptFile(std::int32_t Tipo, const QString &Password, const QString &FileName);

    // Enciphers (resp. deciphers) the bytes in memory, as the file forms do a file's content.
    // False, with the bytes unchanged when enciphering, on any failure (a wrong key or damaged
    // data when deciphering), and for Rijndael and Serpent, which have only their file form.
    bool EncryptBytes(CipherCode Tipo, const QString &Password, std::vector<std::uint8_t> &bytes);
    bool DecryptBytes(CipherCode Tipo, const QString &Password, std::vector<std::uint8_t> &bytes);

    // The hexadecimal cipher text of Buffer; "" for an unknown number. A cipher's own error
    // (RC4 or Twofish never keyed) is raised as rt::Error.
    QString Encripta(CipherCode Tipo, const QString &Password, const QString &Buffer);
    QString Encripta(std::int32_t Tipo, const QString &Password, const QString &Buffer);
    // The text held in hexadecimal cipher text; "" for an empty Buffer or an unknown number.
    // A wrong key or damaged text gives meaningless text (or "" with Rijndael), never an
    // error; with Rijndael text that is not hexadecimal raises rt::Error 9 or 13, and RC4
    // never keyed raises what Encripta raises. Serpent gives the text back with its zero
    // padding.
    QString Desencripta(CipherCode Tipo, const QString &Password, const QString &Buffer);
    QString Desencripta(std::int32_t Tipo, const QString &Password, const QString &Buffer);

private:
    // The cipher of a code with the common members, made on first use; nullptr for Rijndael
    // and Serpent, which have their own.
    CipherInterface *cipher(CipherCode Tipo);
    clsCrypRijndael &rijndael();
    clsCrypSerpent &serpent();
    bool processFile(CipherCode Tipo, const QString &Password, const QString &FileName,
                     bool encipherIt);
    bool processBytes(CipherCode Tipo, const QString &Password, std::vector<std::uint8_t> &bytes,
                      bool encipherIt);

    std::array<std::unique_ptr<CipherInterface>, 9> m_ciphers;
    std::unique_ptr<clsCrypRijndael> m_rijndael;
    std::unique_ptr<clsCrypSerpent> m_serpent;
};

} // namespace ciphers
