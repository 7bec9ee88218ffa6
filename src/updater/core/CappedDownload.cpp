#include "CappedDownload.h"

namespace rastel {

CappedDownload::CappedDownload(const QString &path, qint64 cap)
    : m_file(path)
    , m_cap(cap)
{
}

bool CappedDownload::open()
{
    return m_file.open(QIODevice::WriteOnly) && QIODevice::open(WriteOnly | Unbuffered);
}

bool CappedDownload::commit()
{
    close();
    // commit() would put a file in place even when its last buffered bytes could not be
    // written: the flush is checked first.
    if (m_passedCap || !m_file.flush() || !m_file.commit()) {
        m_file.cancelWriting();
        return false;
    }
    return true;
}

qint64 CappedDownload::readData(char *, qint64)
{
    return -1;
}

qint64 CappedDownload::writeData(const char *data, qint64 size)
{
    if (size > m_cap - m_written) {
        m_passedCap = true;
        return -1;
    }
    const qint64 n = m_file.write(data, size);
    if (n > 0)
        m_written += n;
    return n;
}

} // namespace rastel
