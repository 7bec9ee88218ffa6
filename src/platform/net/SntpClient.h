#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

namespace platform {

// Asks a time server for the current time (SNTP, RFC 4330): one request, and an answer
// taken only when it answers that request and its server is synchronised. Blocks the calling
// thread for at most the timeout.
class SntpClient
{
public:
    // The public servers asked when a site names none.
    static const QString kDefaultServer;
    static constexpr quint16 kPort = 123;
    static constexpr std::chrono::milliseconds kTimeout {3000};

    // The server's time (in local time), or nothing when it gives no valid answer in time.
    // server is "host" for port 123, or "host:port"; empty asks nothing.
    static std::optional<QDateTime> Query(const QString &server,
                                          std::chrono::milliseconds timeout = kTimeout);

    // The current time for the send cycle: logs that the server is asked ("Verficando Hora
    // do Servidor.", in the colour of the cycle's lines) and takes its answer; the program's
    // clock when no server is named or none answers.
    static QDateTime Now(const QString &server);

    // The 48-byte client request carrying the stamp it must be answered with.
    static QByteArray request(quint64 transmitStamp);
    // The time an answer gives, when it answers the request with that stamp and its server
    // is synchronised.
    static std::optional<QDateTime> answerTime(const QByteArray &answer, quint64 requestStamp);
    // NTP time stamps (seconds since 1900 in the high 32 bits, the fraction in the low),
    // with the era after 2036 read from the high bit as RFC 4330 does.
    static quint64 toStamp(const QDateTime &time);
    static QDateTime fromStamp(quint64 stamp);
};

} // namespace platform
