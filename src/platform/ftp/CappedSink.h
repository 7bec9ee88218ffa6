#pragma once

#include <QIODevice>

namespace platform {

// What a download writes into: every byte goes on to the target device until the cap, and a
// write past the cap is refused, which ends the transfer there (libcurl stops at a short
// write). The caller opens the target and answers for it.
class CappedSink final : public QIODevice
{
public:
    CappedSink(QIODevice &target, qint64 cap);

    qint64 written() const { return m_written; }
    // The transfer brought more than the cap.
    bool passedCap() const { return m_passedCap; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QIODevice &m_target;
    qint64 m_cap;
    qint64 m_written = 0;
    bool m_passedCap = false;
};

} // namespace platform
