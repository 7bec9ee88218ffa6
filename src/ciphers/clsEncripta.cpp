#include "clsEncripta.h"

#include "CipherError.h"
#include "CipherInterface.h"
#include "clsCrypBlowfish.h"
#include "clsCrypDES.h"
#include "clsCrypGost.h"
#include "clsCrypRC4.h"
#include "clsCrypSkipjack.h"
#include "clsCrypTEA.h"
#include "clsCrypTwofish.h"
#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"

#include <QFile>
#include <filesystem>

namespace {

constexpr std::int32_t CodeBlowfish = 0;
constexpr std::int32_t CodeDES = 1;
constexpr std::int32_t CodeGost = 2;
constexpr std::int32_t CodeRC4 = 3;
constexpr std::int32_t CodeSerpent = 5;
constexpr std::int32_t CodeSkipjack = 6;
constexpr std::int32_t CodeTEA = 7;
constexpr std::int32_t CodeTwofish = 8;

std::string toBytes(const QString &text)
{
    return rt::toCp1252(text).toStdString();
}

std::filesystem::path toPath(const QString &fileName)
{
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

// The envelope's random words come from the program's random source, in 0..2147483647.
std::uint32_t envelopeRandom()
{
    return rt::random().next32() & 0x7FFFFFFFu;
}

std::unique_ptr<CipherInterface> makeCipher(std::int32_t Tipo)
{
    switch (Tipo) {
    case CodeBlowfish:
        return std::make_unique<clsCrypBlowfish>();
    case CodeDES:
        return std::make_unique<clsCrypDES>();
    case CodeGost:
        return std::make_unique<clsCrypGost>();
    case CodeRC4:
        return std::make_unique<clsCrypRC4>();
    case CodeSkipjack:
        return std::make_unique<clsCrypSkipjack>();
    case CodeTEA:
        return std::make_unique<clsCrypTEA>();
    case CodeTwofish:
        return std::make_unique<clsCrypTwofish>();
    default:
        // Never pass a text through unenciphered.
        throw rt::Error(rt::ErrInvalidCall,
                        QStringLiteral("Cifra %1 não disponível nesta versão").arg(Tipo));
    }
}

// A cipher's own error reaches the caller as the program's error type.
template<class Call> auto raisingProgramErrors(Call &&call)
{
    try {
        return call();
    } catch (const CipherError &e) {
        if (*e.what() == '\0')
            throw rt::Error(e.number());
        throw rt::Error(e.number(), QString::fromUtf8(e.what()));
    }
}

} // namespace

clsEncripta::clsEncripta() = default;
clsEncripta::~clsEncripta() = default;

CipherInterface *clsEncripta::cipher(std::int32_t Tipo)
{
    if (Tipo < 0 || Tipo >= static_cast<std::int32_t>(m_ciphers.size()))
        return nullptr;
    auto &slot = m_ciphers[static_cast<std::size_t>(Tipo)];
    if (!slot) {
        slot = makeCipher(Tipo);
        slot->setRandomSource(envelopeRandom);
    }
    return slot.get();
}

bool clsEncripta::EncryptFile(std::int32_t Tipo, const QString &Password, const QString &FileName)
{
    return processFile(Tipo, Password, FileName, true);
}

bool clsEncripta::DecryptFile(std::int32_t Tipo, const QString &Password, const QString &FileName)
{
    return processFile(Tipo, Password, FileName, false);
}

bool clsEncripta::processFile(std::int32_t Tipo, const QString &Password, const QString &FileName,
                              bool encipherIt)
{
    if (Tipo == CodeSerpent) {
        rt::messageBox(QStringLiteral("Este Não Funciona!"), rt::mb::OkOnly | rt::mb::Critical);
        return false;
    }
    CipherInterface *const c = cipher(Tipo);
    if (!c)
        return false;
    const std::filesystem::path path = toPath(FileName);
    const std::string key = toBytes(Password);
    return encipherIt ? c->EncryptFile(path, path, true, key)
                      : c->DecryptFile(path, path, true, key);
}

QString clsEncripta::Encripta(std::int32_t Tipo, const QString &Password, const QString &Buffer)
{
    CipherInterface *const c = cipher(Tipo);
    if (!c)
        return {};
    const std::string hex = raisingProgramErrors(
        [&] { return c->EncryptString(toBytes(Buffer), toBytes(Password), true); });
    return QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size()));
}

QString clsEncripta::Desencripta(std::int32_t Tipo, const QString &Password, const QString &Buffer)
{
    if (Buffer.isEmpty())
        return {};
    CipherInterface *const c = cipher(Tipo);
    if (!c)
        return {};
    std::string text = toBytes(Buffer);
    const std::string plain =
        raisingProgramErrors([&] { return c->DecryptString(text, toBytes(Password), true); });
    return rt::fromCp1252(plain.data(), static_cast<qsizetype>(plain.size()));
}
