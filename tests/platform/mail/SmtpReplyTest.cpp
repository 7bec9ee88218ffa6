// Built with AddressSanitizer and UndefinedBehaviorSanitizer: a reply that makes the client
// read memory it was not given fails the test where it happens.
#include "platform/curl/ServerReply.h"
#include "platform/mail/SmtpClient.h"
#include "support/rawserver/RawReplyServer.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::SmtpClient;
using testing_support::literalBytes;
using testing_support::RawReplyServer;
using testing_support::repeated;

namespace {

struct HostileReply
{
    const char *name;
    QByteArray verb; // the command answered with the reply
    QByteArray reply;
    // How the failure's line starts, for a refusal; "" when the mail goes out or a failure is
    // also right, nullptr when the mail must go out.
    const char *cause;
};

// The server answers a command of the mail exchange with what no sound server sends. The client
// must not crash, must fail or send the mail, and the cause it gives must hold only what the
// server sent, within bounds.
TEST(SmtpReplyTest, HostileRepliesAreReadSafely)
{
    const HostileReply cases[] = {
        {"a refused recipient: NUL bytes, then a line feed and a line without a code", "RCPT",
         literalBytes("550 no such\0\0\0\0\0\0\0\0 user\nno code on this line\r\n"),
         "O servidor de email recusou o destinatário sede@x.pt"},
        {"an accepted sender: NUL bytes, then a line feed and a line without a code", "MAIL",
         literalBytes("250 ok\0\0\0\0\0\0\0\0\nno code on this line\r\n"), nullptr},
        {"a greeting of 100 KB of continuation lines", "EHLO",
         "250-raw\r\n" + repeated("250-" + QByteArray(996, 'e') + "\r\n", 100) + "250 OK\r\n", ""},
        {"a refused sender in one line of 100 KB", "MAIL",
         "550 " + QByteArray(100 * 1024, 's') + "\r\n",
         "O servidor de email recusou a conta de origem dravik@loja.pt"},
        {"a refused sender in 100 KB of continuation lines", "MAIL",
         repeated("550-" + QByteArray(996, 'r') + "\r\n", 100) + "550 refused\r\n",
         "O servidor de email recusou a conta de origem dravik@loja.pt"},
        {"an answer to NOOP with NUL bytes and a stray line", "NOOP",
         literalBytes("250 \0\0\0\0\nstray\r\n"), nullptr},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString message = folder.filePath("msg00000.mim");
    {
        QFile file(message);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Subject: Falha PLW\r\n\r\nErro de Ligação FTP\r\n");
    }
    for (const HostileReply &c : cases) {
        SCOPED_TRACE(c.name);
        RawReplyServer server(RawReplyServer::Protocol::Smtp, c.verb, c.reply);
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        SmtpClient client;
        int result = client.connect(server.hostPort(), QString(), QString());
        if (result == 0)
            result = client.sendFile("dravik@loja.pt", {"sede@x.pt"}, message, {});
        const QByteArray cause = client.failureCause().toUtf8();
        client.disconnect();
        EXPECT_FALSE(cause.contains('\0'));
        EXPECT_LE(cause.size(), 2 * platform::ServerReply::kTextLimit);
        if (!c.cause) {
            EXPECT_EQ(result, 0) << cause.toStdString();
            continue;
        }
        if (!*c.cause)
            continue;
        EXPECT_NE(result, 0);
        EXPECT_TRUE(cause.startsWith(c.cause)) << cause.toStdString();
        // After " — ": the code and the text of the refusal, as the server sent them.
        const QByteArray technical = cause.mid(cause.indexOf("— ") + 4);
        EXPECT_LE(technical.size(), platform::ServerReply::kTextLimit + 4);
        const QByteArray sent = server.sent();
        for (const QByteArray &word : technical.split(' '))
            EXPECT_TRUE(sent.contains(word)) << "not sent: " << word.left(200).toStdString();
    }
}

} // namespace
