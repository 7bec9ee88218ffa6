/*
 * Enciphers and deciphers texts with Serpent, working in place on a copy of the text, with round
 * keys scheduled from the Key argument on every call. Each string method hands inSlices a lambda
 * that runs the block routine over one slice. inSlices walks the text slice by slice. After each
 * slice, if a handler is set, it reports once per 16-byte block of that slice through report,
 * which rounds the percentage and caps it at 100.
 */
#include "clsCrypSerpent.h"

#include "CipherHexText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ciphers {

namespace {

// Blocks between progress reports: the reports come block by block, a slice at a time.
constexpr std::size_t kSliceBlocks = 1024;

// Halves to the even integer.
std::int16_t percentOf(std::size_t pos, std::size_t n)
{
    // The percentage is taken at the start of each block. With n = 128, pos 16 gives 12.5,
    // reported as 12, and pos 48 gives 37.5, reported as 38.
    return static_cast<std::int16_t>(
        std::nearbyint(static_cast<double>(pos) / static_cast<double>(n) * 100.0));
}

} // namespace

clsCrypSerpent::clsCrypSerpent() = default;

void clsCrypSerpent::setProgressHandler(ProgressHandler handler)
{
    m_progress = std::move(handler);
}

void clsCrypSerpent::report(std::size_t pos, std::size_t n, bool lastIsWhole)
{
    std::int16_t percent = percentOf(pos, n);
    // Reports come at block starts, so the last block alone would read below 100; when that block
    // is whole it is forced to 100 (n = 32: pos 16 gives 50, reported as 100). lastIsWhole is
    // tested first, so n - 16 is only taken when the caller has whole blocks.
    if (percent > 100 || (lastIsWhole && pos == n - 16))
        percent = 100;
    // The handler gets a reference to a local, so anything it writes there is dropped.
    m_progress(percent);
}

template<class Run> void clsCrypSerpent::inSlices(std::size_t n, bool lastIsWhole, Run &&run)
{
    // Each slice is 1024 blocks, 16384 bytes. The last slice ends at n, which in deciphering can
    // fall inside a block.
    for (std::size_t pos = 0; pos < n; pos += 16 * kSliceBlocks) {
        const std::size_t end = std::min(n, pos + 16 * kSliceBlocks);
        run(pos, end);
        if (m_progress) {
            for (std::size_t at = pos; at < end; at += 16)
                report(at, n, lastIsWhole);
        }
    }
}

std::string clsCrypSerpent::EncryptString(const std::string &Text, const std::string &Key,
                                          bool OutputInHex)
{
    // An empty text still gives one zero block. Otherwise the size rounds up, so 17 bytes give 32,
    // and the tail stays zero from the string's fill.
    const std::size_t n = Text.empty() ? 16 : (Text.size() + 15) / 16 * 16;
    std::string output(n, '\0');
    std::memcpy(output.data(), Text.data(), Text.size());
    const SerpentBlocks::RoundKeys keys = SerpentBlocks::Schedule(Key);
    auto *bytes = reinterpret_cast<std::uint8_t *>(output.data());
    inSlices(n, true, [&](std::size_t from, std::size_t to) {
        SerpentBlocks::Encrypt(m_kernel, keys, bytes + from, bytes + from, (to - from) / 16);
    });
    return OutputInHex ? CipherHexText::HexEncodeString(output) : output;
}

std::string clsCrypSerpent::DecryptString(std::string &Text, const std::string &Key,
                                          bool IsTextInHex)
{
    if (IsTextInHex)
        Text = CipherHexText::HexDecodeString(Text);
    const std::size_t n = Text.size();
    std::string output = Text;
    const SerpentBlocks::RoundKeys keys = SerpentBlocks::Schedule(Key);
    auto *bytes = reinterpret_cast<std::uint8_t *>(output.data());
    // With n = 40, whole is 32 and 8 bytes form the partial block. end stops the block routine at
    // whole in the slice that holds it.
    const std::size_t whole = n / 16 * 16;
    inSlices(n, false, [&](std::size_t from, std::size_t to) {
        const std::size_t end = std::min(to, whole);
        SerpentBlocks::Decrypt(m_kernel, keys, bytes + from, bytes + from, (end - from) / 16);
        if (end == to)
            return;
        // A partial last block keeps the cipher bytes of the block before where it has
        // none (zeros when it is the only block).
        std::uint8_t block[16] = {};
        if (whole > 0)
            std::memcpy(block, Text.data() + whole - 16, 16);
        std::memcpy(block, Text.data() + whole, n - whole);
        SerpentBlocks::Decrypt(m_kernel, keys, block, block, 1);
        std::memcpy(bytes + whole, block, n - whole);
    });
    return output;
}

} // namespace ciphers
