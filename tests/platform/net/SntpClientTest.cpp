/*
 * Tests SntpClient against a local SntpResponder. Query must return the server's time only for a
 * valid answer to its own request. Now logs a line for each server it asks, and falls back to the
 * injected clock when no answer comes or no server is named. The stamp helpers convert between
 * QDateTime and 64-bit stamps whose upper 32 bits count seconds from 1900 and wrap in 2036.
 */
#include "platform/net/SntpClient.h"
#include "support/TestDoubles.h"
#include "support/process/ServerProcess.h"
#include "support/sntp/SntpResponder.h"

#include <QUdpSocket>
#include <gtest/gtest.h>

using platform::SntpClient;
using testing_support::SntpResponder;

namespace {

// The milliseconds are set so that the round trip also checks the fractional part of the stamp.
const QDateTime kServerTime(QDate(2026, 12, 7), QTime(23, 30, 15, 250), Qt::UTC);

// A UDP port on 127.0.0.1 that nothing listens on (at the time of the call).
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    // Port 0 lets the system pick a free port. The probe closes when it goes out of scope, so the
    // port it returns is left unbound.
    return probe.localPort();
}

TEST(SntpClient, TakesTheTimeOfAServerThatAnswersItsRequest)
{
    SntpResponder responder({kServerTime});
    const std::optional<QDateTime> time = SntpClient::Query(responder.server());
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(time->toUTC(), kServerTime);
    // The time comes back as local time, equal to the server's once converted to UTC.
    EXPECT_EQ(time->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(responder.requests(), 1);
}

TEST(SntpClient, GivesNothingWithoutAValidAnswer)
{
    struct Case
    {
        const char *name;
        SntpResponder::Answer answer;
    };
    const QList<Case> cases {
        {"not synchronised", {kServerTime, 2, 3, true}},
        {"kiss of death", {kServerTime, 0, 0, true}},
        {"answer to another request", {kServerTime, 2, 0, false}},
    };
    for (const Case &c : cases) {
        SntpResponder responder(c.answer);
        // The 300 ms limit keeps each refused case short; the responder still counts the one
        // request it received.
        EXPECT_FALSE(SntpClient::Query(responder.server(), std::chrono::milliseconds(300)))
            << c.name;
        EXPECT_EQ(responder.requests(), 1) << c.name;
    }
    // Nothing listens: the refusal ends the wait.
    EXPECT_FALSE(SntpClient::Query(QStringLiteral("127.0.0.1:%1").arg(freeUdpPort())));
    // Texts that name no usable server, such as blanks, a path or port 0, give nothing.
    for (const char *server : {"", "   ", "host/path", "127.0.0.1:0"})
        EXPECT_FALSE(SntpClient::Query(QString::fromUtf8(server))) << server;
}

TEST(SntpClient, NowLogsTheQueryAndFallsBackToTheClock)
{
    testing_support::RecordingNotifier notifier;
    const rt::ScopedNotifier scopedNotifier(&notifier);
    const QDateTime clockTime(QDate(2026, 12, 7), QTime(14, 30));
    testing_support::FixedClock clock(clockTime);
    const rt::ScopedClock scopedClock(&clock);

    {
        SntpResponder responder({kServerTime});
        EXPECT_EQ(SntpClient::Now(responder.server()).toUTC(), kServerTime);
    }
    // With nothing answering, Now returns the fixed clock's time. Both this call and the one above
    // log the same line, which makes two entries.
    EXPECT_EQ(SntpClient::Now(QStringLiteral("127.0.0.1:%1").arg(freeUdpPort())), clockTime);
    EXPECT_EQ(notifier.log, QStringList(2, "Verficando Hora do Servidor."));
    EXPECT_EQ(notifier.colours, QList<int>(2, 0xFF0000));

    // No server named: the clock, and nothing asked or logged.
    EXPECT_EQ(SntpClient::Now(QString()), clockTime);
    EXPECT_EQ(notifier.log.size(), 2);
}

TEST(SntpClient, StampsCountFrom1900AndTurnOverIn2036)
{
    // 1970 is 2208988800 seconds after 1900, held in the upper 32 bits. 500 ms is half a second,
    // which gives the fraction 0x80000000. 2036-02-07 06:28:16 is 2^32 seconds after 1900, so the
    // seconds wrap to 0.
    const QList<std::pair<QDateTime, quint64>> cases {
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC), quint64(2208988800) << 32},
        {QDateTime(QDate(2026, 12, 7), QTime(23, 30, 15, 500), Qt::UTC),
         (quint64(4005675015) << 32) | 0x80000000ULL},
        // The first second of the next era, and one after it.
        {QDateTime(QDate(2036, 2, 7), QTime(6, 28, 16), Qt::UTC), 0},
        {QDateTime(QDate(2036, 2, 7), QTime(6, 28, 17), Qt::UTC), quint64(1) << 32},
    };
    for (const auto &[time, stamp] : cases) {
        EXPECT_EQ(SntpClient::toStamp(time), stamp) << time.toString(Qt::ISODate).toStdString();
        // fromStamp must give back the same instant, so stamps after the wrap map to 2036 and not
        // to 1900.
        EXPECT_EQ(SntpClient::fromStamp(stamp), time) << stamp;
    }
    // A request carries its stamp where the answer must give it back.
    const QByteArray request = SntpClient::request(0x0102030405060708ULL);
    ASSERT_EQ(request.size(), 48);
    EXPECT_EQ(request.at(0), 0x23);
    // Bytes 40 to 47, the last eight, hold the stamp with its most significant byte first.
    EXPECT_EQ(request.mid(40), QByteArray::fromHex("0102030405060708"));
    // An answer one byte short of 48 bytes gives no time.
    EXPECT_FALSE(SntpClient::answerTime(request.left(47), 0));
}

} // namespace
