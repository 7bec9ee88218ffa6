/*
 * Answers SNTP requests on a loopback UDP port from a thread of its own, building every reply from
 * the fixed Answer. The constructor waits until the port is bound. The destructor raises
 * m_stopping and then sends a datagram to that port to end the otherwise unbounded wait.
 */
#include "support/sntp/SntpResponder.h"

#include "platform/net/SntpClient.h"

#include <QUdpSocket>
#include <QtEndian>
#include <future>

namespace testing_support {

SntpResponder::SntpResponder(Answer answer)
    : m_answer(std::move(answer))
{
    std::promise<quint16> bound;
    auto port = bound.get_future();
    m_thread = std::thread([this, p = std::move(bound)]() mutable {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        p.set_value(socket.localPort());
        // Waits without a bound: the destructor wakes it with a datagram of its own.
        while (socket.waitForReadyRead(-1)) {
            while (socket.hasPendingDatagrams()) {
                QByteArray request(socket.pendingDatagramSize(), '\0');
                QHostAddress from;
                quint16 fromPort = 0;
                socket.readDatagram(request.data(), request.size(), &from, &fromPort);
                if (m_stopping.load())
                    return;
                // 48 bytes is the SNTP header. Shorter datagrams get no reply and are not counted.
                if (request.size() < 48)
                    continue;
                ++m_requests;
                QByteArray reply(48, '\0');
                // Leap indicator in the top two bits, version 4, mode 4 (server). For example,
                // leap 3 gives 0xE4 and leap 0 gives 0x24.
                reply[0] = char((m_answer.leap << 6) | (4 << 3) | 4);
                reply[1] = char(m_answer.stratum);
                const quint64 stamp = qFromBigEndian<quint64>(request.constData() + 40);
                // The originate field echoes the request's transmit stamp. Adding 1 makes the
                // reply belong to no request the client sent.
                qToBigEndian(m_answer.echoStamp ? stamp : stamp + 1, reply.data() + 24);
                const quint64 now = platform::SntpClient::toStamp(m_answer.time);
                qToBigEndian(now, reply.data() + 32);
                qToBigEndian(now, reply.data() + 40);
                socket.writeDatagram(reply, from, fromPort);
            }
        }
    });
    m_port = port.get();
}

SntpResponder::~SntpResponder()
{
    // Set before the wake datagram is sent, so the thread ends on reading it instead of dropping
    // it as short and waiting forever.
    m_stopping.store(true);
    QUdpSocket wake;
    wake.writeDatagram(QByteArray(1, '\0'), QHostAddress::LocalHost, m_port);
    m_thread.join();
}

} // namespace testing_support
