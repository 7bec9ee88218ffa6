#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ciphers {

// The members that every cipher class offers the facade. Texts are byte strings, one byte
// per character of the Windows-1252 code page (the facade converts to and from QString);
// the key text is taken the same way.
class CipherInterface
{
public:
    using Bytes = std::vector<std::uint8_t>;
    // Source of the envelope's random words; every value lies in 0..2147483647.
    using RandomSource = std::function<std::uint32_t()>;
    // Receiver of the percentage done; it may change the value.
    using ProgressHandler = std::function<void(std::int32_t &)>;

    CipherInterface();
    virtual ~CipherInterface();
    CipherInterface(const CipherInterface &) = delete;
    CipherInterface &operator=(const CipherInterface &) = delete;

    // The write-only key property. The same text as last time does nothing; what an empty
    // text does after another key is the class's rule (emptyKeyRule).
    void setKey(const std::string &New_Value);

    // Enciphers the bytes in place (the block ciphers make them their envelope). An empty
    // Key keeps the current key state.
    void EncryptByte(Bytes &byteArray, const std::string &Key = {});
    // Replaces an envelope by the data it holds. When the bytes hold no valid envelope for
    // the key, it stops where the fault shows and returns false; it raises only what
    // enciphering raises for a cipher that has no key to work with (RC4).
    bool DecryptByte(Bytes &byteArray, const std::string &Key = {});

    std::string EncryptString(const std::string &Text, const std::string &Key = {},
                              bool OutputInHex = false);
    // With IsTextInHex the caller's Text is replaced by its hex-decoded form first.
    std::string DecryptString(std::string &Text, const std::string &Key = {},
                              bool IsTextInHex = false);

    // OutFile receives the envelope of InFile's bytes (resp. the data of InFile's envelope).
    // False, with no file touched, when InFile is missing, when OutFile exists and Overwrite
    // is false, when InFile is empty and the class refuses empty files, when the envelope
    // is not valid, or on any read or write failure.
    bool EncryptFile(const std::filesystem::path &InFile, const std::filesystem::path &OutFile,
                     bool Overwrite = false, const std::string &Key = {});
    bool DecryptFile(const std::filesystem::path &InFile, const std::filesystem::path &OutFile,
                     bool Overwrite = false, const std::string &Key = {});

    void setRandomSource(RandomSource source);
    void setProgressHandler(ProgressHandler handler);

protected:
    enum class EmptyKey {
        Refused, // throws std::invalid_argument and changes nothing
        Applied, // keys the cipher with the empty text
        Ignored, // leaves the key in force
    };
    virtual EmptyKey emptyKeyRule() const { return EmptyKey::Refused; }
    // Whether the file members work on an empty file. Most classes fail on one, as their
    // callers expect; a class whose empty file becomes an envelope says so.
    virtual bool takesEmptyFiles() const { return false; }

    // The class's own key schedule for a new key (empty only under EmptyKey::Applied).
    virtual void applyKey(const std::string &key) = 0;
    // The class's own cipher work on the whole buffer, with the key already applied.
    virtual void encipher(Bytes &byteArray) = 0;
    virtual bool decipher(Bytes &byteArray) = 0;

    std::uint32_t nextRandom();
    // For a class keyed by a member of its own: the next key text is applied, whatever it is.
    void forgetKeyText() { m_lastKey.reset(); }
    const ProgressHandler &progressHandler() const { return m_progress; }

private:
    bool processFile(const std::filesystem::path &InFile, const std::filesystem::path &OutFile,
                     bool Overwrite, const std::string &Key, bool encipherIt) noexcept;

    std::optional<std::string> m_lastKey {std::string()};
    RandomSource m_random;
    ProgressHandler m_progress;
};

} // namespace ciphers
