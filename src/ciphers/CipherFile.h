#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace ciphers {

// Whole-file reading and safe replacement for the cipher classes' file members.
class CipherFile
{
public:
    // Room a buffer read whole keeps for a cipher envelope's header and padding, so that
    // enciphering it in place needs no second buffer of the file's size.
    static constexpr std::size_t kEnvelopeRoom = 64;

    // The file read whole, with kEnvelopeRoom to spare; false when it cannot be read.
    static bool ReadWhole(const std::filesystem::path &path, std::vector<std::uint8_t> &bytes);

    // The input of a file member, read whole; false when it is missing or unreadable, or
    // when the output exists and may not be overwritten.
    static bool ReadInput(const std::filesystem::path &InFile, const std::filesystem::path &OutFile,
                          bool Overwrite, std::vector<std::uint8_t> &bytes);
    // Writes the bytes to a new file in the target's folder and renames it over the target,
    // so the target holds either its old or its new content, never a part of either.
    static bool Replace(const std::filesystem::path &target,
                        const std::vector<std::uint8_t> &bytes) noexcept;

private:
    // True when the length of the named file can be read.
    static bool FileExists(const std::filesystem::path &path) noexcept;
};

} // namespace ciphers
