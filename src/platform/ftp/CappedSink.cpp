/*
 * Passes each write on to the target device until the cap; a write that would cross the cap is
 * refused whole and marks the cap as passed.
 */
#include "CappedSink.h"

namespace platform {

CappedSink::CappedSink(QIODevice &target, qint64 cap)
    : m_target(target)
    , m_cap(cap)
{
    QIODevice::open(WriteOnly | Unbuffered);
}

qint64 CappedSink::readData(char *, qint64)
{
    return -1;
}

qint64 CappedSink::writeData(const char *data, qint64 size)
{
    // Example: with a cap of 100 and 90 written, a 20-byte write is refused even though 10 bytes
    // would still fit.
    if (size > m_cap - m_written) {
        m_passedCap = true;
        return -1;
    }
    const qint64 n = m_target.write(data, size);
    if (n > 0)
        m_written += n;
    return n;
}

} // namespace platform
