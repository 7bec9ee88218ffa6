// Built with AddressSanitizer and UndefinedBehaviorSanitizer: a reply that makes the session
// read memory it was not given fails the test where it happens.
#include "platform/curl/ServerReply.h"
#include "platform/ftp/FtpSession.h"
#include "support/rawserver/RawReplyServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

using platform::FtpSession;
using testing_support::literalBytes;
using testing_support::RawReplyServer;
using testing_support::repeated;

namespace {

// Every text the session keeps or passes on is made of lines the server sent, none of them
// longer than a line is kept, the whole no longer than a reply is kept, and without NUL bytes.
void expectOnlySentText(const QString &text, const QByteArray &sent)
{
    const QByteArray bytes = text.toUtf8();
    EXPECT_FALSE(bytes.contains('\0'));
    EXPECT_LE(bytes.size(), platform::ServerReply::kTextLimit);
    for (const QByteArray &line : bytes.split('\n')) {
        EXPECT_LE(line.size(), platform::ServerReply::kLineLimit);
        EXPECT_TRUE(sent.contains(line)) << "not sent: " << line.left(200).toStdString();
    }
}

// The raw server's account, with short waits.
void useServer(FtpSession &ftp, const RawReplyServer &server)
{
    ftp.setHostName(server.hostPort());
    ftp.setUserName("dravik");
    ftp.setPassword("segredo");
    ftp.setTimeouts(10, 10);
}

struct HostileSize
{
    const char *name;
    QByteArray reply;
    qint64 size; // what the session must read, or -1 when a failure or no size is also right
};

// A file listed without a size: the session asks SIZE, and the server answers with what no
// sound server sends. The session must read the right size or none, keep only what it was sent,
// and go on with the next question.
TEST(FtpReplyTest, HostileAnswersToSizeAreReadSafely)
{
    const HostileSize cases[] = {
        {"NUL bytes, then a line feed and a line without a code",
         literalBytes("213 7\0\0\0\0\0\0\0\0\0\0\nno code on this line\r\n"), 7},
        {"NUL bytes inside a reply of several lines",
         literalBytes("213-size\0\0follows\r\n\0\0\0\r\n213 11\r\n"), 11},
        {"a lone line feed ends the reply, stray lines follow",
         "213 17\nstray line\nanother stray line\r\n", 17},
        {"100 KB of continuation lines",
         "213-start\r\n" + repeated("213-" + QByteArray(996, 'c') + "\r\n", 100) + "213 19\r\n",
         19},
        {"one line of 100 KB", "213 " + QByteArray(100 * 1024, '9') + "\r\n", -1},
        {"a line of 100 KB without a code after the reply",
         "213 23\r\n" + QByteArray(100 * 1024, 'z') + "\r\n", 23},
        {"a line of NUL bytes before the reply", QByteArray(5000, '\0') + "\r\n213 29\r\n", 29},
    };
    for (const HostileSize &c : cases) {
        SCOPED_TRACE(c.name);
        RawReplyServer server(RawReplyServer::Protocol::Ftp, "SIZE", c.reply);
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        FtpSession ftp;
        useServer(ftp, server);
        QStringList texts;
        ftp.setReplyHandler([&](int, const QString &text) { texts.append(text); });
        ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();

        qint64 size = -2;
        const int result = ftp.fileSize("a.plw", &size);
        if (c.size >= 0) {
            EXPECT_EQ(result, 0) << ftp.failureCause().toStdString();
            EXPECT_EQ(size, c.size);
        } else if (result == 0) {
            EXPECT_EQ(size, -1);
        }
        texts.append(ftp.lastReplyText());
        // libcurl's own text may stand after the cause, so only its bound is checked.
        const QByteArray cause = ftp.failureCause().toUtf8();
        EXPECT_FALSE(cause.contains('\0'));
        EXPECT_LE(cause.size(), 2 * platform::ServerReply::kTextLimit);

        // The session goes on (anew when it had to drop the connection): the next question
        // gets the plain answer.
        if (!ftp.isConnected()) {
            ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
        }
        qint64 next = -2;
        EXPECT_EQ(ftp.fileSize("b.plw", &next), 0) << ftp.failureCause().toStdString();
        EXPECT_EQ(next, 5);
        texts.append(ftp.lastReplyText());
        ftp.disconnect();

        const QByteArray sent = server.sent();
        for (const QString &text : texts)
            expectOnlySentText(text, sent);
    }
}

} // namespace
