#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class CipherInterface;
class clsCrypRijndael;
class clsCrypSerpent;

// The program's one way to its ciphers: texts to hexadecimal cipher text and back, and
// files enciphered in place, with the cipher chosen by its code (Tipo):
// 0 Blowfish, 1 DES, 2 GOST, 3 RC4, 4 Rijndael, 5 Serpent, 6 Skipjack, 7 TEA, 8 Twofish.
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
    // data when deciphering. Code 5 shows "Este Não Funciona!"; an unknown code does
    // nothing.
    bool EncryptFile(std::int32_t Tipo, const QString &Password, const QString &FileName);
    bool DecryptFile(std::int32_t Tipo, const QString &Password, const QString &FileName);

    // The hexadecimal cipher text of Buffer; "" for an unknown code. A cipher's own error
    // (RC4 or Twofish never keyed) is raised as rt::Error.
    QString Encripta(std::int32_t Tipo, const QString &Password, const QString &Buffer);
    // The text held in hexadecimal cipher text; "" for an empty Buffer or an unknown code.
    // A wrong key or damaged text gives meaningless text (or "" with code 4), never an
    // error; with code 4 text that is not hexadecimal raises rt::Error 9 or 13. Code 5 gives
    // the text back with its zero padding.
    QString Desencripta(std::int32_t Tipo, const QString &Password, const QString &Buffer);

private:
    // The cipher of a code with the common members, made on first use; nullptr for codes 4
    // and 5 and for an unknown code.
    CipherInterface *cipher(std::int32_t Tipo);
    clsCrypRijndael &rijndael();
    clsCrypSerpent &serpent();
    bool processFile(std::int32_t Tipo, const QString &Password, const QString &FileName,
                     bool encipherIt);

    std::array<std::unique_ptr<CipherInterface>, 9> m_ciphers;
    std::unique_ptr<clsCrypRijndael> m_rijndael;
    std::unique_ptr<clsCrypSerpent> m_serpent;
};
