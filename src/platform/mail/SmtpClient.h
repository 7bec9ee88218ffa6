#pragma once

#include "SmtpSession.h"

#include <curl/curl.h>
#include <memory>
#include <utility>

namespace platform {

// The mail server conversation over libcurl: the connection opened and the login made by
// connect (a NOOP), the mail sent on that connection, and QUIT on its own, so each step
// has its own result. Every step waits a bounded time, so an unattended site never hangs
// on a dead server. Use it from one thread at a time.
class SmtpClient final : public SmtpSession
{
public:
    SmtpClient();
    ~SmtpClient() override;
    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    bool isConnected() const override;
    int connect(const QString &server, const QString &login, const QString &password) override;
    int sendFile(const QString &sender, const QStringList &recipients, const QString &messageFile,
                 const std::function<void(qint64 done, qint64 total)> &progress) override;
    int disconnect() override;
    // In Portuguese, with the server as it was given and the technical text after " — ": the
    // server's refusal of the login, of the sender or of a recipient (named), of the message;
    // or the network's error. Never the password.
    QString failureCause() const override;

    // The server setting: a host name for the usual port 25, or "host:port" ("[address]:port"
    // for an IPv6 address) for a server on another port. A text that is no server goes on
    // as it is, for connect to refuse by name.
    static std::pair<QString, quint16> endpoint(const QString &setting);

    // Seconds: to open the connection, for each reply of the server, for the whole mail.
    static constexpr long kConnectTimeout = 30;
    static constexpr long kReplyTimeout = 60;
    static constexpr long kSendTimeout = 120;

private:
    struct Curl;
    // Runs the prepared request; 0 on success, else the cause is kept.
    int perform();
    // A failure found before the server was asked: the cause in words, and any technical text.
    int fail(const QString &cause, const QString &technical = {});
    bool connectionOpen() const;
    // A line the client sent: which command it was, and the address it names.
    void noteCommand(const QByteArray &line);
    QString causeInWords() const;

    std::unique_ptr<Curl> m_curl;
    bool m_connected = false;
    QString m_server; // as it was given
    QString m_password;
    QString m_lastCause; // of a failure found before the server was asked
    QString m_lastError; // libcurl's text, or the technical text of such a failure
    CURLcode m_lastCurlCode = CURLE_OK;
    long m_lastOsErrno = 0;
    QString m_sentCommand; // the last command sent, and the address it named
    QString m_sentAddress;
    QString m_refusedCommand; // the command the last refusal answered, and its address
    QString m_refusedAddress;
    int m_lastReplyCode = 0;
    QString m_lastReplyText;
};

} // namespace platform
