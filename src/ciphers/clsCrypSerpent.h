#pragma once

#include "SerpentBlocks.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ciphers {

// Serpent (128-bit block, 32 rounds) with a 256-bit key, for texts only. Every call keys
// itself from its Key argument: the first 32 bytes of the key text, zero-filled, with no
// 1 bit appended to a short key. The text is zero-padded to whole 16-byte blocks, each
// enciphered alone; deciphering gives every byte back, the padding included. Key and block
// bytes enter the cipher words in 4-byte groups taken from the end.
class clsCrypSerpent
{
public:
    // Receiver of the percentage done after each block.
    using ProgressHandler = std::function<void(std::int16_t &)>;

    clsCrypSerpent();

    std::string EncryptString(const std::string &Text, const std::string &Key = {},
                              bool OutputInHex = false);
    // With IsTextInHex the caller's Text is replaced by its hex-decoded form first. A
    // trailing partial block is deciphered with its missing bytes taken from the block
    // before (zeros for a single block), and only the bytes that exist are returned.
    std::string DecryptString(std::string &Text, const std::string &Key = {},
                              bool IsTextInHex = false);

    void setProgressHandler(ProgressHandler handler);

private:
    void report(std::size_t pos, std::size_t n, bool lastIsWhole);
    // Runs the blocks in slices, reporting the progress of each block after its slice.
    template<class Run> void inSlices(std::size_t n, bool lastIsWhole, Run &&run);

    SerpentBlocks::Kernel m_kernel = SerpentBlocks::Chosen();
    ProgressHandler m_progress;
};

} // namespace ciphers
