/*
 * Implements the front end shared by the cipher classes: each public member turns its input into
 * bytes, keys the cipher through setKey and hands the buffer to the subclass's encipher or
 * decipher. File members read the input whole, work in memory and write through
 * CipherFile::Replace. The last key text is kept so a repeat skips the key schedule; the random
 * and progress callbacks are held here for the subclasses.
 */
#include "CipherInterface.h"

#include "CipherFile.h"
#include "CipherHexText.h"

#include <random>
#include <stdexcept>
#include <utility>

namespace ciphers {

namespace {

// The operating system's random source, one per thread.
std::uint32_t systemRandom31()
{
    thread_local std::random_device device;
    // Clearing the top bit keeps every value in 0..2147483647: 0xFFFFFFFF gives 0x7FFFFFFF.
    return static_cast<std::uint32_t>(device()) & 0x7FFFFFFFu;
}

CipherInterface::Bytes toBytes(const std::string &text)
{
    return CipherInterface::Bytes(text.begin(), text.end());
}

std::string toText(const CipherInterface::Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

CipherInterface::CipherInterface()
    : m_random(systemRandom31)
{
}

CipherInterface::~CipherInterface() = default;

void CipherInterface::setKey(const std::string &New_Value)
{
    // m_lastKey starts as the empty text, so an empty key before any other returns here without
    // consulting emptyKeyRule; after forgetKeyText any text, even a repeat, is applied.
    if (m_lastKey == New_Value)
        return;
    if (New_Value.empty()) {
        switch (emptyKeyRule()) {
        case EmptyKey::Refused:
            throw std::invalid_argument("Empty cipher key");
        case EmptyKey::Ignored:
            return;
        case EmptyKey::Applied:
            break;
        }
    }
    applyKey(New_Value);
    // Recorded only after applyKey returns, so a key schedule that throws leaves the previous text
    // as the one compared.
    m_lastKey = New_Value;
}

void CipherInterface::EncryptByte(Bytes &byteArray, const std::string &Key)
{
    // An empty Key keeps the current key state and never meets setKey's empty-key rule.
    if (!Key.empty())
        setKey(Key);
    encipher(byteArray);
}

bool CipherInterface::DecryptByte(Bytes &byteArray, const std::string &Key)
{
    if (!Key.empty())
        setKey(Key);
    return decipher(byteArray);
}

std::string CipherInterface::EncryptString(const std::string &Text, const std::string &Key,
                                           bool OutputInHex)
{
    Bytes bytes = toBytes(Text);
    EncryptByte(bytes, Key);
    std::string result = toText(bytes);
    return OutputInHex ? CipherHexText::HexEncodeString(result) : result;
}

std::string CipherInterface::DecryptString(std::string &Text, const std::string &Key,
                                           bool IsTextInHex)
{
    // The caller's string keeps the decoded form even if deciphering later throws.
    if (IsTextInHex)
        Text = CipherHexText::HexDecodeString(Text);
    // Nothing to decipher: the key is left as it was.
    if (Text.empty())
        return {};
    Bytes bytes = toBytes(Text);
    // DecryptByte's result is not passed on; the text returned is what the bytes hold when it
    // stops.
    DecryptByte(bytes, Key);
    return toText(bytes);
}

bool CipherInterface::EncryptFile(const std::filesystem::path &InFile,
                                  const std::filesystem::path &OutFile, bool Overwrite,
                                  const std::string &Key)
{
    return processFile(InFile, OutFile, Overwrite, Key, true);
}

bool CipherInterface::DecryptFile(const std::filesystem::path &InFile,
                                  const std::filesystem::path &OutFile, bool Overwrite,
                                  const std::string &Key)
{
    return processFile(InFile, OutFile, Overwrite, Key, false);
}

bool CipherInterface::processFile(const std::filesystem::path &InFile,
                                  const std::filesystem::path &OutFile, bool Overwrite,
                                  const std::string &Key, bool encipherIt) noexcept
{
    try {
        Bytes bytes;
        if (!CipherFile::ReadInput(InFile, OutFile, Overwrite, bytes))
            return false;
        // An empty file is refused before any key is applied, unless the class accepts it through
        // takesEmptyFiles.
        if (bytes.empty() && !takesEmptyFiles())
            return false;
        if (encipherIt) {
            EncryptByte(bytes, Key);
        } else if (!DecryptByte(bytes, Key)) {
            // A wrong key or damaged data must never replace the file.
            return false;
        }
        // Reached only once the whole buffer is processed, so OutFile is never touched by a failed
        // run.
        return CipherFile::Replace(OutFile, bytes);
    } catch (...) {
        // Exceptions from setKey (a refused empty key) or from enciphering without a key end here
        // as false.
        return false;
    }
}

void CipherInterface::setRandomSource(RandomSource source)
{
    // An empty function restores the system source, so nextRandom always has something to call.
    m_random = source ? std::move(source) : RandomSource(systemRandom31);
}

void CipherInterface::setProgressHandler(ProgressHandler handler)
{
    m_progress = std::move(handler);
}

std::uint32_t CipherInterface::nextRandom()
{
    return m_random();
}

} // namespace ciphers
