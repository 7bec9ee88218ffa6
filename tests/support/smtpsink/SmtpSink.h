#pragma once

#include "support/process/ServerProcess.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <utility>

namespace testing_support {

// A real SMTP server for tests: aiosmtpd (system interpreter) on 127.0.0.1 and a free port,
// storing every accepted mail in a private maildir. Started by the constructor, stopped by the
// destructor.
class SmtpSink
{
public:
    struct Message
    {
        QString from; // envelope sender
        QStringList to; // envelope recipients
        QString subject; // decoded
        QString body; // decoded text (the text part of a multipart mail)
        QList<std::pair<QString, QByteArray>> attachments; // file name and content
        QMap<QString, QString> headers; // raw values, unfolded; names lower-case
        QByteArray raw;
    };

    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    // False when the server could not be started (error() says why).
    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }

    // The mails received so far, in the order they arrived.
    QList<Message> messages() const;

    // A port on 127.0.0.1 that nothing listens on (at the time of the call).
    static quint16 freePort() { return freeLocalPort(); }

    // Parses one stored mail.
    static Message parse(const QByteArray &raw);
    // A header value with its RFC 2047 encoded words decoded.
    static QString decodeHeader(const QString &value);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    bool m_running = false;
    QString m_error;
};

} // namespace testing_support
