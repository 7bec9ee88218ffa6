#pragma once

#include <QString>
#include <cstdint>

namespace rastel {

// One package to fetch: its file name and whether the server has confirmed its whole
// transfer (any value but 0 counts as ready).
class cDownload
{
public:
    std::int16_t Ready() const { return m_ready; }
    void setReady(std::int16_t vData) { m_ready = vData; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString &vData) { m_fileName = vData; }

private:
    QString m_fileName;
    std::int16_t m_ready = 0;
};

} // namespace rastel
