#include "CipherEnvelope.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ciphers {

std::size_t CipherEnvelope::SealedSize(std::size_t n, std::size_t blockSize)
{
    const std::size_t raw = n + kHeaderSize;
    return (raw + blockSize - 1) / blockSize * blockSize;
}

void CipherEnvelope::Wrap(Bytes &bytes, std::size_t blockSize, std::uint32_t random1,
                          std::uint32_t random2)
{
    const std::size_t n = bytes.size();
    // The length field holds a signed 32-bit count.
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("Data too long for the cipher envelope");
    // The new tail is zero, and the moved data never reaches past 12 + n.
    bytes.resize(SealedSize(n, blockSize));
    std::uint8_t *const data = bytes.data();
    if (n > 0)
        std::memmove(data + kHeaderSize, data, n);
    PutWordLE(random1, data);
    PutWordLE(random2, data + 4);
    PutWordLE(static_cast<std::uint32_t>(n), data + 8);
}

bool CipherEnvelope::Unwrap(Bytes &bytes, std::size_t blockSize)
{
    const std::size_t total = bytes.size();
    if (total < kHeaderSize)
        return false;
    const auto n = static_cast<std::int32_t>(GetWordLE(bytes.data() + 8));
    const std::int64_t spare = static_cast<std::int64_t>(total) - n;
    // A negative length can pass the distance check in a one- or two-block text; no
    // envelope holds one.
    if (n < 0 || spare < static_cast<std::int64_t>(kHeaderSize)
        || spare >= static_cast<std::int64_t>(kHeaderSize + blockSize))
        return false;
    if (n > 0)
        std::memmove(bytes.data(), bytes.data() + kHeaderSize, static_cast<std::size_t>(n));
    bytes.resize(static_cast<std::size_t>(n));
    return true;
}

void CipherEnvelope::ProgressRule::report(std::size_t offset)
{
    const double total = static_cast<double>(m_total);
    const double percent = std::floor(static_cast<double>(offset) / total * 100.0);
    // Halves go to the even integer.
    const double next = std::nearbyint((percent + 1.0) / 100.0 * total + 1.0);
    m_nextPos = static_cast<std::size_t>(next);
    raise(static_cast<std::int32_t>(percent));
}

void CipherEnvelope::ProgressRule::finish()
{
    if (m_percent != 100)
        raise(100);
}

void CipherEnvelope::ProgressRule::raise(std::int32_t percent)
{
    m_percent = percent;
    if (m_handler)
        m_handler(m_percent);
}

} // namespace ciphers
