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

struct Listing
{
    const char *name;
    QByteArray lines;
    QList<std::pair<QByteArray, qint64>> files; // the names listed, and their sizes
};

// A server that does not know MLSD lists with LIST, in the forms of the Unix daemons and of the
// Windows server. Its lines may be of any length: each is read by its form, at any size, and a
// listing with a line of no form gives the names alone (here none).
TEST(FtpReplyTest, ListingLinesAreReadByTheirFormAtAnyLength)
{
    const QByteArray longName = QByteArray(4 << 20, 'n') + ".plw";
    const Listing cases[] = {
        {"the forms",
         "total 12\r\n"
         "-rw-r--r--   1 owner  group     1234 Jan  1 12:00 a.plw\r\n"
         "-rw-r--r-- 1 owner 77 Feb  3  2024 b.plw\r\n"
         "drwxr-xr-x 2 owner group 4096 Jan 01 12:00 pasta.plw\r\n"
         "lrwxrwxrwx 1 owner group 7 Jan 01 12:00 ligado.plw -> a.plw\r\n"
         "-rw-r--r-- 1 owner group 9 Mar 10 09:30 com  espacos.plw\r\n"
         "-rw-r--r-- 1 owner group 3 Mar 10 09:30 outro.txt\r\n"
         "01-02-24  03:04PM             5678 c.plw\r\n"
         "01-02-2024  15:04        <DIR>          janela.plw\r\n"
         "12-31-99  11:59am  0 d.plw\r\n",
         {{"a.plw", 1234}, {"b.plw", 77}, {"com  espacos.plw", 9}, {"c.plw", 5678}, {"d.plw", 0}}},
        {"a name of 4 MiB",
         "-rw-r--r-- 1 owner group 5 Jan 01 12:00 " + longName
             + "\r\n"
               "-rw-r--r-- 1 owner group 6 Jan 01 12:00 e.plw\r\n",
         {{longName, 5}, {"e.plw", 6}}},
        {"4 MiB of blanks between the fields",
         "-rw-r--r-- 1 owner" + QByteArray(4 << 20, ' ')
             + "group 7 Jan 01 12:00 f.plw\r\n"
               "01-02-24"
             + QByteArray(4 << 20, ' ') + "03:04PM 8 g.plw\r\n",
         {{"f.plw", 7}, {"g.plw", 8}}},
        {"a line of 8 MiB of fields of no form",
         "-rw-r--r--" + repeated(" 1", 4 << 20)
             + "\r\n"
               "-rw-r--r-- 1 owner group 9 Jan 01 12:00 h.plw\r\n",
         {}},
        {"a line of 8 MiB without a blank",
         "-" + QByteArray(8 << 20, 'x')
             + "\r\n"
               "-rw-r--r-- 1 owner group 9 Jan 01 12:00 i.plw\r\n",
         {}},
    };
    for (const Listing &c : cases) {
        SCOPED_TRACE(c.name);
        RawReplyServer server(RawReplyServer::Protocol::Ftp, "LIST", c.lines);
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        FtpSession ftp;
        useServer(ftp, server);
        QList<std::pair<QByteArray, qint64>> listed;
        ftp.setFileListHandler([&](const platform::FtpFileEntry &entry) {
            listed.append({entry.fileName.toUtf8(), entry.fileLength});
        });
        ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
        ASSERT_EQ(ftp.listFiles("*.plw"), 0) << ftp.failureCause().toStdString();
        ASSERT_EQ(listed.size(), c.files.size());
        for (qsizetype i = 0; i < listed.size(); ++i) {
            EXPECT_TRUE(listed[i].first == c.files[i].first)
                << listed[i].first.left(100).toStdString();
            EXPECT_EQ(listed[i].second, c.files[i].second);
        }
    }
}

} // namespace
