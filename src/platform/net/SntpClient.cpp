#include "SntpClient.h"

#include "HostPort.h"

#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>
#include <QtEndian>

#include <cerrno>
#include <sys/socket.h>

namespace platform {

namespace {

// Seconds from 1900, where NTP counts from, to 1970.
constexpr qint64 kUnixEpochInNtp = 2208988800LL;
constexpr qsizetype kPacketSize = 48;
constexpr qsizetype kOriginateAt = 24;
constexpr qsizetype kTransmitAt = 40;
// The blue of the cycle's own log lines.
constexpr int kCycleColour = 0xFF0000;

quint64 stampAt(const QByteArray &packet, qsizetype at)
{
    return qFromBigEndian<quint64>(packet.constData() + at);
}

// Whether the last datagram sent was refused (an ICMP port unreachable came back).
bool refused(const QUdpSocket &socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_ERROR, &error, &length) == 0
        && error == ECONNREFUSED;
}

// The server's addresses, IPv4 first; none when the name does not resolve.
QList<QHostAddress> addressesOf(const QString &host)
{
    QString bare = host;
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1, bare.size() - 2);
    const QHostAddress literal(bare);
    if (!literal.isNull())
        return {literal};
    QList<QHostAddress> v4;
    QList<QHostAddress> others;
    for (const QHostAddress &a : QHostInfo::fromName(bare).addresses())
        (a.protocol() == QAbstractSocket::IPv4Protocol ? v4 : others).append(a);
    return v4 + others;
}

} // namespace

const QString SntpClient::kDefaultServer = QStringLiteral("pool.ntp.org");

QByteArray SntpClient::request(quint64 transmitStamp)
{
    QByteArray packet(kPacketSize, '\0');
    // No leap warning, version 4, mode 3 (client).
    packet[0] = char(0x23);
    qToBigEndian(transmitStamp, packet.data() + kTransmitAt);
    return packet;
}

std::optional<QDateTime> SntpClient::answerTime(const QByteArray &answer, quint64 requestStamp)
{
    if (answer.size() < kPacketSize)
        return {};
    const auto first = quint8(answer.at(0));
    const int leap = first >> 6;
    const int version = (first >> 3) & 7;
    const int mode = first & 7;
    const int stratum = quint8(answer.at(1));
    // A server that says it is not synchronised, or a "kiss of death" (stratum 0), gives no
    // time; an answer to another request (or a forged one) does not carry our stamp.
    if (mode != 4 || leap == 3 || version < 1 || version > 4 || stratum < 1 || stratum > 15
        || stampAt(answer, kOriginateAt) != requestStamp)
        return {};
    const quint64 transmit = stampAt(answer, kTransmitAt);
    if (transmit == 0)
        return {};
    return fromStamp(transmit).toLocalTime();
}

quint64 SntpClient::toStamp(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    const qint64 seconds = (ms >= 0 ? ms / 1000 : (ms - 999) / 1000) + kUnixEpochInNtp;
    const qint64 millis = ms - (seconds - kUnixEpochInNtp) * 1000;
    const quint64 fraction = (quint64(millis) << 32) / 1000;
    return (quint64(quint32(seconds)) << 32) | fraction;
}

QDateTime SntpClient::fromStamp(quint64 stamp)
{
    qint64 seconds = qint64(stamp >> 32);
    // With the high bit clear the time lies after 7 February 2036, in the next era.
    if ((seconds & 0x80000000LL) == 0)
        seconds += 0x100000000LL;
    const qint64 millis = qint64(((stamp & 0xFFFFFFFFULL) * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch((seconds - kUnixEpochInNtp) * 1000 + millis, Qt::UTC);
}

std::optional<QDateTime> SntpClient::Query(const QString &server, std::chrono::milliseconds timeout)
{
    const std::optional<HostPort> endpoint = HostPort::parse(rt::trim(server));
    if (!endpoint)
        return {};
    const QList<QHostAddress> addresses = addressesOf(endpoint->host);
    if (addresses.isEmpty())
        return {};

    QUdpSocket socket;
    socket.connectToHost(addresses.first(), endpoint->port.value_or(kPort));
    if (!socket.waitForConnected(int(timeout.count())))
        return {};
    quint64 stamp = 0;
    while (stamp == 0)
        stamp = (quint64(rt::random().next32()) << 32) | rt::random().next32();
    if (socket.write(request(stamp)) != kPacketSize)
        return {};

    const QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return {};
        // Nothing listens there: the refusal makes the socket readable with nothing to read,
        // and only the socket's own error says so (Qt's next look at it clears that error).
        if (refused(socket))
            return {};
        bool read = false;
        while (socket.hasPendingDatagrams()) {
            QByteArray answer(qMax<qint64>(socket.pendingDatagramSize(), 0), '\0');
            if (socket.readDatagram(answer.data(), answer.size()) < 0)
                break;
            read = true;
            if (const std::optional<QDateTime> time = answerTime(answer, stamp))
                return time;
        }
        if (!read && socket.error() != QAbstractSocket::UnknownSocketError)
            return {};
    }
    return {};
}

QDateTime SntpClient::Now(const QString &server)
{
    if (!rt::trim(server).isEmpty()) {
        rt::notifier().logLine(QStringLiteral("Verficando Hora do Servidor."), kCycleColour);
        if (const std::optional<QDateTime> time = Query(server))
            return *time;
    }
    return rt::clock().now();
}

} // namespace platform
