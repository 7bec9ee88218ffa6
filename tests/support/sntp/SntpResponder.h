#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <thread>

namespace testing_support {

// A time server (SNTP) on 127.0.0.1 and a port of its own, answering every request on a
// thread of its own with the answer it is given, until it is destroyed.
class SntpResponder
{
public:
    struct Answer
    {
        QDateTime time;
        int stratum = 2; // 0 is a "kiss of death"
        int leap = 0; // 3: not synchronised
        bool echoStamp = true; // false answers as if to another request
    };

    explicit SntpResponder(Answer answer);
    ~SntpResponder();
    SntpResponder(const SntpResponder &) = delete;
    SntpResponder &operator=(const SntpResponder &) = delete;

    quint16 port() const { return m_port; }
    // "127.0.0.1:port", as a site names its time server.
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    int requests() const { return m_requests.load(); }

private:
    Answer m_answer;
    std::thread m_thread;
    quint16 m_port = 0;
    std::atomic<int> m_requests {0};
    std::atomic<bool> m_stopping {false};
};

} // namespace testing_support
