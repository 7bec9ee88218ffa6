#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// One conversation with a mail server, step by step, as the mail window drives it. Every
// step returns 0 on success; after a failure, failureCause() says why.
class SmtpSession
{
public:
    virtual ~SmtpSession() = default;

    // True while a connection to the server is open.
    virtual bool isConnected() const = 0;
    // Opens the connection and logs in (an empty login: none). server is "host" for port
    // 25, or "host:port" ("[address]:port" for an IPv6 address).
    virtual int connect(const QString &server, const QString &login, const QString &password) = 0;
    // Sends the message file to the recipients; progress is given the bytes sent and the
    // file's size.
    virtual int sendFile(const QString &sender, const QStringList &recipients,
                         const QString &messageFile,
                         const std::function<void(qint64 done, qint64 total)> &progress) = 0;
    // Says goodbye and closes the connection; nothing to do (0) when none is open.
    virtual int disconnect() = 0;
    // Why the last step failed: the server's reply or the network's error, never a password.
    virtual QString failureCause() const = 0;
};

} // namespace platform
