#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace platform {

// One mail as the failure reporting hands it over.
struct MailRequest
{
    QString server;
    quint16 port = 25;
    // Addresses separated by ";" or ",".
    QString recipients;
    QString from;
    QString subject;
    QString body;
    // Empty login: no authentication. The password is only handed to libcurl.
    QString login;
    QString password;
};

// Sends plain-text mails over SMTP with libcurl. GUI-free: the caller logs the outcome,
// using logText() for the failure lines.
class MailSender
{
public:
    // 0 is success, as with the old mail controls.
    enum Result : int {
        Ok = 0,
        NoSender = 1, // sender empty or blanks: nothing is contacted
        ConnectFailed = 2, // server unreachable, refused the connection or the login
        SendFailed = 3, // the server refused the mail, or no recipient was given
    };

    // Sends the mail; on failure *detail (when given) tells why, without any credential.
    static Result SendMail(const MailRequest &request, QString *detail = nullptr);

    // The log line of a failure (empty for Ok).
    static QString logText(Result result);

    // Recipients split at ";" and ",", trimmed, empty ones dropped.
    static QStringList splitRecipients(const QString &recipients);

    // The message as it goes on the wire (CR LF line ends): Date and Message-ID from the
    // clock and random source given, a UTF-8 text body in base64.
    static QByteArray buildMessage(const MailRequest &request, const QDateTime &now,
                                   quint32 random1, quint32 random2);
};

} // namespace platform
