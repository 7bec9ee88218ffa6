/*
 * Routes each request by cipher code. Rijndael and Serpent go to their own objects, made on first
 * use, with their own signatures. Every other code goes to a cipher from makeCipher, made once and
 * cached in m_ciphers by the code's numeric value, with the envelope's random source attached.
 * Texts and passwords reach the common ciphers as code-page 1252 bytes, and cipher text comes back
 * as Latin-1 hexadecimal. The integer overloads convert a stored number with cipherCodeOf and
 * return false or "" when it names no code.
 */
#include "clsEncripta.h"

#include "CipherError.h"
#include "CipherInterface.h"
#include "clsCrypBlowfish.h"
#include "clsCrypDES.h"
#include "clsCrypGost.h"
#include "clsCrypRC4.h"
#include "clsCrypRijndael.h"
#include "clsCrypSerpent.h"
#include "clsCrypSkipjack.h"
#include "clsCrypTEA.h"
#include "clsCrypTwofish.h"
#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"

#include <QFile>
#include <filesystem>

namespace ciphers {

namespace {

std::string toBytes(const QString &text)
{
    // The common ciphers work on bytes, so texts and passwords are handed to them in code page
    // 1252; fromCp1252 turns deciphered bytes back the same way.
    return rt::toCp1252(text).toStdString();
}

std::filesystem::path toPath(const QString &fileName)
{
    // encodeName gives the name in the file system's local 8-bit encoding, so a name with accented
    // characters reaches the same file Qt would open.
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

// The envelope's random words come from the program's random source, in 0..2147483647.
std::uint32_t envelopeRandom()
{
    // The mask keeps the low 31 bits: 0xFFFFFFFF from the source becomes 0x7FFFFFFF, and
    // 0x80000001 becomes 1.
    return rt::random().next32() & 0x7FFFFFFFu;
}

std::unique_ptr<CipherInterface> makeCipher(CipherCode Tipo)
{
    // Every enumerator has a case, so the compiler can warn when a code is added without a cipher
    // here.
    switch (Tipo) {
    case CipherCode::Blowfish:
        return std::make_unique<clsCrypBlowfish>();
    case CipherCode::DES:
        return std::make_unique<clsCrypDES>();
    case CipherCode::Gost:
        return std::make_unique<clsCrypGost>();
    case CipherCode::RC4:
        return std::make_unique<clsCrypRC4>();
    case CipherCode::Skipjack:
        return std::make_unique<clsCrypSkipjack>();
    case CipherCode::TEA:
        return std::make_unique<clsCrypTEA>();
    case CipherCode::Twofish:
        return std::make_unique<clsCrypTwofish>();
    case CipherCode::Rijndael:
    case CipherCode::Serpent:
        break; // their own members, below
    }
    // Rijndael, Serpent and any value outside the enumeration end here with no cipher.
    return nullptr;
}

// A cipher's own error reaches the caller as the program's error type.
template<class Call> auto raisingProgramErrors(Call &&call)
{
    try {
        return call();
    } catch (const CipherError &e) {
        // A cipher error with an empty message is raised with its number alone; otherwise its
        // message is carried over as UTF-8 text.
        if (*e.what() == '\0')
            throw rt::Error(e.number());
        throw rt::Error(e.number(), QString::fromUtf8(e.what()));
    }
}

} // namespace

clsEncripta::clsEncripta() = default;
clsEncripta::~clsEncripta() = default;

CipherInterface *clsEncripta::cipher(CipherCode Tipo)
{
    // The slot is the code's underlying value, so a code cast from a number at or past the array's
    // 9 slots gets nullptr before any indexing.
    const auto index = static_cast<std::size_t>(Tipo);
    if (index >= m_ciphers.size())
        return nullptr;
    auto &slot = m_ciphers[index];
    // For Rijndael and Serpent makeCipher gives nullptr, so their slots stay empty and each call
    // tries again. A made cipher gets its random source only once, here.
    if (!slot) {
        slot = makeCipher(Tipo);
        if (slot)
            slot->setRandomSource(envelopeRandom);
    }
    return slot.get();
}

clsCrypRijndael &clsEncripta::rijndael()
{
    if (!m_rijndael)
        m_rijndael = std::make_unique<clsCrypRijndael>();
    return *m_rijndael;
}

clsCrypSerpent &clsEncripta::serpent()
{
    if (!m_serpent)
        m_serpent = std::make_unique<clsCrypSerpent>();
    return *m_serpent;
}

bool clsEncripta::EncryptFile(CipherCode Tipo, const QString &Password, const QString &FileName)
{
    return processFile(Tipo, Password, FileName, true);
}

bool clsEncripta::DecryptFile(CipherCode Tipo, const QString &Password, const QString &FileName)
{
    return processFile(Tipo, Password, FileName, false);
}

bool clsEncripta::EncryptFile(std::int32_t Tipo, const QString &Password, const QString &FileName)
{
    const std::optional<CipherCode> code = cipherCodeOf(Tipo);
    return code && EncryptFile(*code, Password, FileName);
}

bool clsEncripta::DecryptFile(std::int32_t Tipo, const QString &Password, const QString &FileName)
{
    const std::optional<CipherCode> code = cipherCodeOf(Tipo);
    return code && DecryptFile(*code, Password, FileName);
}

QString clsEncripta::Encripta(std::int32_t Tipo, const QString &Password, const QString &Buffer)
{
    const std::optional<CipherCode> code = cipherCodeOf(Tipo);
    return code ? Encripta(*code, Password, Buffer) : QString();
}

QString clsEncripta::Desencripta(std::int32_t Tipo, const QString &Password, const QString &Buffer)
{
    const std::optional<CipherCode> code = cipherCodeOf(Tipo);
    return code ? Desencripta(*code, Password, Buffer) : QString();
}

bool clsEncripta::processFile(CipherCode Tipo, const QString &Password, const QString &FileName,
                              bool encipherIt)
{
    // Serpent is refused before the path is built or the file touched: the critical message is
    // shown and false returned.
    if (Tipo == CipherCode::Serpent) {
        rt::messageBox(QStringLiteral("Este Não Funciona!"), rt::mb::OkOnly | rt::mb::Critical);
        return false;
    }
    const std::filesystem::path path = toPath(FileName);
    if (Tipo == CipherCode::Rijndael) {
        // Rijndael takes the password as UTF-16 text rather than the code-page bytes the common
        // ciphers get.
        const std::u16string key = Password.toStdU16String();
        return encipherIt ? rijndael().EncryptFile(path, path, true, key)
                          : rijndael().DecryptFile(path, path, true, key);
    }
    // Only an out-of-range code reaches a null cipher here, since Rijndael and Serpent returned
    // above.
    CipherInterface *const c = cipher(Tipo);
    if (!c)
        return false;
    const std::string key = toBytes(Password);
    return encipherIt ? c->EncryptFile(path, path, true, key)
                      : c->DecryptFile(path, path, true, key);
}

bool clsEncripta::EncryptBytes(CipherCode Tipo, const QString &Password,
                               std::vector<std::uint8_t> &bytes)
{
    return processBytes(Tipo, Password, bytes, true);
}

bool clsEncripta::DecryptBytes(CipherCode Tipo, const QString &Password,
                               std::vector<std::uint8_t> &bytes)
{
    return processBytes(Tipo, Password, bytes, false);
}

bool clsEncripta::processBytes(CipherCode Tipo, const QString &Password,
                               std::vector<std::uint8_t> &bytes, bool encipherIt)
{
    // Rijndael and Serpent have no common cipher, so they return false here, as the header
    // promises.
    CipherInterface *const c = cipher(Tipo);
    if (!c)
        return false;
    // Every exception, not only CipherError, becomes false. When deciphering, DecryptByte's own
    // result reports a wrong key or damaged data.
    try {
        if (!encipherIt)
            return c->DecryptByte(bytes, toBytes(Password));
        c->EncryptByte(bytes, toBytes(Password));
        return true;
    } catch (...) {
        return false;
    }
}

QString clsEncripta::Encripta(CipherCode Tipo, const QString &Password, const QString &Buffer)
{
    if (Tipo == CipherCode::Rijndael) {
        // Rijndael keeps UTF-16 on both sides, and its cipher errors are raised as rt::Error like
        // the common ciphers'.
        return QString::fromStdU16String(raisingProgramErrors([&] {
            return rijndael().EncryptString(Buffer.toStdU16String(), Password.toStdU16String(),
                                            true);
        }));
    }
    if (Tipo == CipherCode::Serpent) {
        // Serpent's call is not wrapped in raisingProgramErrors, so anything it throws reaches the
        // caller unchanged.
        const std::string hex = serpent().EncryptString(toBytes(Buffer), toBytes(Password), true);
        return QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size()));
    }
    CipherInterface *const c = cipher(Tipo);
    if (!c)
        return {};
    const std::string hex = raisingProgramErrors(
        [&] { return c->EncryptString(toBytes(Buffer), toBytes(Password), true); });
    // The hexadecimal text is ASCII, so reading it as Latin-1 keeps every character.
    return QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size()));
}

QString clsEncripta::Desencripta(CipherCode Tipo, const QString &Password, const QString &Buffer)
{
    // An empty buffer returns "" before any cipher is made or keyed, so an unkeyed cipher raises
    // nothing here.
    if (Buffer.isEmpty())
        return {};
    if (Tipo == CipherCode::Rijndael) {
        std::u16string text = Buffer.toStdU16String();
        return QString::fromStdU16String(raisingProgramErrors(
            [&] { return rijndael().DecryptString(text, Password.toStdU16String(), true); }));
    }
    if (Tipo == CipherCode::Serpent) {
        std::string text = toBytes(Buffer);
        const std::string plain = serpent().DecryptString(text, toBytes(Password), true);
        return rt::fromCp1252(plain.data(), static_cast<qsizetype>(plain.size()));
    }
    CipherInterface *const c = cipher(Tipo);
    if (!c)
        return {};
    std::string text = toBytes(Buffer);
    const std::string plain =
        raisingProgramErrors([&] { return c->DecryptString(text, toBytes(Password), true); });
    // The deciphered bytes go back through code page 1252, the inverse of toBytes, so a text
    // round-trips when the key is right.
    return rt::fromCp1252(plain.data(), static_cast<qsizetype>(plain.size()));
}

} // namespace ciphers
