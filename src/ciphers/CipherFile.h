#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Whole-file reading and safe replacement for the cipher classes' file members.
class CipherFile
{
public:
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
    static bool ReadWhole(const std::filesystem::path &path, std::vector<std::uint8_t> &bytes);
};
