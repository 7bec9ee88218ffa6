/*
 * Reads a file member's input whole into a buffer with spare room for an envelope, and writes a
 * result by creating a uniquely named temporary file in the target's folder, filling and syncing
 * it, then renaming it over the target. ReadInput checks the input's existence and, unless
 * overwriting, the output's absence before reading. Replace removes the temporary on any failure,
 * so a failed write leaves the target as it was.
 */
#include "CipherFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ciphers {

namespace fs = std::filesystem;

namespace {

// Creates a file of a new name in the folder, with the usual mode for new files.
int createUnique(const fs::path &folder, const std::string &name, fs::path &created)
{
    // Atomic and shared by every call, so two temporaries of one process never take the same name;
    // "a.txt" gives ".a.txt.1234.0.tmp", then ".a.txt.1234.1.tmp".
    static std::atomic<unsigned> counter {0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = folder
            / ("." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++)
               + ".tmp");
        // O_EXCL fails with EEXIST on a taken name, so an existing file is never opened; mode 0666
        // is narrowed by the process umask.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = candidate;
            return fd;
        }
        // Only a name clash tries the next counter value, up to 100 times; any other error ends
        // the search.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool writeAll(int fd, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        // A write may store fewer bytes than asked, so the loop advances by what was written; an
        // interrupted call is retried.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool CipherFile::FileExists(const fs::path &path) noexcept
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return !ec && size != static_cast<std::uintmax_t>(-1);
}

bool CipherFile::ReadWhole(const fs::path &path, std::vector<std::uint8_t> &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0, std::ios::beg);
    // Reserving the extra room lets a later in-place envelope grow the buffer without a second
    // allocation while header and padding fit in it.
    bytes.reserve(static_cast<std::size_t>(size) + kEnvelopeRoom);
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char *>(bytes.data()), size))
        return false;
    return true;
}

bool CipherFile::ReadInput(const fs::path &InFile, const fs::path &OutFile, bool Overwrite,
                           std::vector<std::uint8_t> &bytes)
{
    if (!FileExists(InFile) || (!Overwrite && FileExists(OutFile)))
        return false;
    return ReadWhole(InFile, bytes);
}

bool CipherFile::Replace(const fs::path &target, const std::vector<std::uint8_t> &bytes) noexcept
{
    try {
        // Through a symbolic link the file it names is replaced, as a plain write would.
        std::error_code ec;
        const bool exists = fs::exists(target, ec);
        // canonical follows symbolic links, so the temporary lands beside the real file; a missing
        // target cannot be canonicalized, so its absolute path is used.
        const fs::path real = exists ? fs::canonical(target) : fs::absolute(target);

        fs::path temporary;
        const int fd = createUnique(real.parent_path(), real.filename().string(), temporary);
        if (fd < 0)
            return false;
        struct stat old
        {
        };
        // Copies the old permission bits (mode 0100640 & 07777 = 0640); a new target, or one stat
        // cannot read, keeps the umask mode.
        bool ok =
            !exists || ::stat(real.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
        // fsync before the rename, so the content is on disk before the name points to it.
        ok = ok && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
        // close is evaluated first, so the descriptor is released even after a failed step.
        ok = (::close(fd) == 0) && ok;
        ok = ok && ::rename(temporary.c_str(), real.c_str()) == 0;
        if (!ok)
            ::unlink(temporary.c_str());
        return ok;
    } catch (...) {
        return false;
    }
}

} // namespace ciphers
