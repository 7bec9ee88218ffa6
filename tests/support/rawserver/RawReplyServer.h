#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <memory>

namespace testing_support {

// A literal as bytes, its NUL bytes included.
template<std::size_t N> QByteArray literalBytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

inline QByteArray repeated(const QByteArray &part, int times)
{
    QByteArray out;
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// An FTP or SMTP server on 127.0.0.1 (raw_reply_server.py, system interpreter) that logs any
// client in and answers the first command of one verb, over all its connections, with bytes
// given exactly as they are: NUL bytes, stray line ends, replies larger than any buffer. For an
// FTP verb that moves data (LIST, NLST, MLSD, RETR) the bytes are what the data connection
// carries. Every other command gets a plain answer (a plain listing shows one file, "a.plw" of
// 5 bytes, which SIZE and RETR agree with). Started by the constructor, ended by the destructor.
class RawReplyServer
{
public:
    enum class Protocol { Ftp, Smtp };
    // Bytes sent before and after a plain reply.
    struct Around
    {
        QByteArray before;
        QByteArray after;
    };

    RawReplyServer(Protocol protocol, const QByteArray &verb, const QByteArray &bytes);
    // The answer to verb (for a transfer, the reply that ends it), each time it is asked, goes
    // with the bytes around it; verb "*" is every reply, the greeting and the one that opens a
    // transfer included.
    RawReplyServer(Protocol protocol, const QByteArray &verb, const Around &around);
    ~RawReplyServer();
    RawReplyServer(const RawReplyServer &) = delete;
    RawReplyServer &operator=(const RawReplyServer &) = delete;

    // False when the server could not be started (error() says why).
    bool isRunning() const { return m_port != 0; }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Every byte written so far on the control connections, in order.
    QByteArray sent() const;

private:
    void start(Protocol protocol, const QByteArray &verb, const QByteArray &bytes,
               const QStringList &options);
    QString sentPath() const;

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace testing_support
