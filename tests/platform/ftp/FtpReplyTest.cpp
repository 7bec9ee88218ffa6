// Built with AddressSanitizer and UndefinedBehaviorSanitizer: a reply that makes the session
// read memory it was not given fails the test where it happens.
#include "platform/curl/ServerReply.h"
#include "platform/ftp/FtpSession.h"
#include "support/rawserver/RawReplyServer.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using platform::FtpSession;
using testing_support::literalBytes;
using testing_support::RawReplyServer;
using testing_support::repeated;
using Around = RawReplyServer::Around;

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

// A file of 5 bytes, the size the raw server tells of every file, to upload; empty when it
// cannot be written.
QString helloFile(const QTemporaryDir &local)
{
    const QString path = local.filePath("hello.plw");
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("hello") == 5 ? path : QString();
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

struct Surroundings
{
    const char *name;
    Around around;
    // The commands whose replies have them, one at a time.
    QList<QByteArray> verbs;
};

// Every operation of the session against the server, each of which must do its work; the texts
// the session kept or passed on go into texts. upload is a file of 5 bytes, the size the server
// tells of every file.
void everyOperation(const RawReplyServer &server, const QTemporaryDir &local, const QString &upload,
                    QStringList &texts)
{
    FtpSession ftp;
    useServer(ftp, server);
    ftp.setReplyHandler([&](int, const QString &text) { texts.append(text); });
    QList<std::pair<QString, qint64>> listed;
    ftp.setFileListHandler([&](const platform::FtpFileEntry &entry) {
        listed.append({entry.fileName, entry.fileLength});
    });
    const QList<std::pair<QString, qint64>> one {{"a.plw", 5}};
    QStringList names;
    qint64 size = -2;
    QBuffer sink;
    const struct
    {
        const char *name;
        std::function<int()> run;
        std::function<bool()> done; // what the step must have brought
    } steps[] = {
        {"connect", [&] { return ftp.connect(); }, {}},
        {"folder", [&] { return ftp.changeDirectory("pasta"); }, {}},
        {"the same folder", [&] { return ftp.changeDirectory(""); }, {}},
        {"listing", [&] { return ftp.listFiles("*.plw"); },
         [&] {
             return listed == one;
         }},
        {"names", [&] { return ftp.listNames("*.plw", names); },
         [&] {
             return names == QStringList {"a.plw"};
         }},
        {"listing with sizes asked",
         [&] {
             listed.clear();
             ftp.setListWithSizes(true);
             const int r = ftp.listFiles("*.plw");
             ftp.setListWithSizes(false);
             return r;
         },
         [&] {
             return listed == one;
         }},
        {"size", [&] { return ftp.fileSize("a.plw", &size); },
         [&] {
             return size == 5;
         }},
        {"download", [&] { return ftp.getFile(local.filePath("a.plw"), "a.plw"); },
         [&] {
             QFile file(local.filePath("a.plw"));
             return file.open(QIODevice::ReadOnly) && file.readAll() == "hello";
         }},
        {"download without the size",
         [&] {
             ftp.setSizeBeforeDownload(false);
             sink.open(QIODevice::WriteOnly);
             return ftp.getFile(sink, "a.plw", 5);
         },
         [&] {
             return sink.data() == "hello";
         }},
        {"upload", [&] { return ftp.putFile(upload, "x_b.plw"); }, {}},
        {"rename", [&] { return ftp.renameFile("x_b.plw", "b.plw"); }, {}},
        {"removal", [&] { return ftp.deleteFile("b.plw"); }, {}},
        {"upload under a temporary name",
         [&] { return ftp.uploadAs(upload, "x_c.plw", "c.plw"); },
         {}},
        {"upload of names known absent",
         [&] { return ftp.uploadAs(upload, "x_d.plw", "d.plw", true); },
         {}},
        {"rename replacing", [&] { return ftp.renameReplacing("c.plw", "x_c.plw"); }, {}},
        {"absolute folder", [&] { return ftp.changeDirectory("/"); }, {}},
        {"size there", [&] { return ftp.fileSize("a.plw", &size); }, {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.run(), 0) << ftp.failureCause().toStdString();
        if (step.done) {
            EXPECT_TRUE(step.done());
        }
        texts.append(ftp.lastReplyText());
    }
    ftp.disconnect();
}

// Every reply of the server, the greeting included, comes with what no sound server sends
// before or after it. Bytes after a reply stay unread until the next one is read, often in the
// next operation: libcurl keeps them with a pointer into the buffer of the operation that read
// them, freed when it ends, and an operation that read before it sent would read through that
// pointer. Every operation of the session must still do its work, read no memory it was not
// given and keep only text the server sent.
TEST(FtpReplyTest, EveryOperationReadsSafelyWhateverSurroundsEachReply)
{
    // "*" is every reply at once. libcurl refuses an operation whose replies pass 300 KB in all
    // (a login has four; what one reply leaves is read with the next, and part of a long line
    // is counted each time libcurl moves it in its buffer), so large lines go with one command
    // at a time, and with the reply that ends a transfer only; after a reply, 64 KB, four times
    // libcurl's buffer.
    const QList<QByteArray> everyCommand {"*"};
    const QList<QByteArray> eachCommand {"USER", "PASS", "PWD",  "CWD",  "EPSV", "MLSD",
                                         "LIST", "NLST", "TYPE", "SIZE", "REST", "RETR",
                                         "STOR", "RNFR", "RNTO", "DELE", "QUIT"};
    const Surroundings cases[] = {
        {"NUL bytes and a line without a code after each reply",
         {{}, literalBytes("\0\0\0\0\0\0\0\0\nno code on this line\r\n")},
         everyCommand},
        {"lines without a code before and after each reply",
         {"before the reply\r\n", "after the reply\r\nand another\n"},
         everyCommand},
        {"a line of NUL bytes before each reply",
         {QByteArray(5000, '\0') + "\r\n", {}},
         everyCommand},
        {"a line of 64 KB without a code after the reply",
         {{}, QByteArray(64 * 1024, 'z') + "\r\n"},
         eachCommand},
        {"100 KB of lines without a code before the reply",
         {repeated(QByteArray(998, 'p') + "\r\n", 100), {}},
         eachCommand},
    };
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString upload = helloFile(local);
    ASSERT_FALSE(upload.isEmpty());
    for (const auto &[name, around, verbs] : cases) {
        for (const QByteArray &verb : verbs) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(verb.toStdString());
            RawReplyServer server(RawReplyServer::Protocol::Ftp, verb, around);
            ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
            QStringList texts;
            everyOperation(server, local, upload, texts);
            const QByteArray sent = server.sent();
            for (const QString &text : texts)
                expectOnlySentText(text, sent);
        }
    }
}

// A command answered with a reply of another class than its own, with bytes no sound server
// sends around it: the command fails, the session reads nothing it was not given, and after a
// preliminary reply it drops the connection; the next operation, on a new one if need be, gets
// its own answers.
TEST(FtpReplyTest, RepliesOfAnotherClassFailTheirCommandSafely)
{
    // An upload's rename, or a rename of its own (the server tells every file as there, so an
    // upload would take a rename that failed for one onto a name in use, and go on).
    const struct
    {
        QByteArray verb;
        QByteArray reply;
        bool dropped;
        bool upload = false;
    } cases[] = {
        {"RNFR", literalBytes("250 done\r\n\0\0\0\nno code\r\n"), false},
        {"RNFR", "150 wait\r\n" + QByteArray(70000, 'z') + "\r\n350 ready\r\n", true, true},
        {"RNTO", "150 more\r\n" + QByteArray(70000, 'z') + "\r\n250 renamed\r\n", true, true},
        {"RNTO", "350 more\r\n", false},
        {"DELE", literalBytes("150 wait\r\n\0\0250 removed\r\n"), true},
        {"SIZE", "150-wait\r\n" + repeated("150-more\r\n", 500) + "150 wait\r\n", true},
        {"TYPE", "350 more\r\n", true},
    };
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString upload = helloFile(local);
    ASSERT_FALSE(upload.isEmpty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.verb.toStdString() + ' ' + c.reply.left(8).toStdString());
        RawReplyServer server(RawReplyServer::Protocol::Ftp, c.verb, c.reply);
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        FtpSession ftp;
        useServer(ftp, server);
        QStringList texts;
        ftp.setReplyHandler([&](int, const QString &text) { texts.append(text); });
        ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
        qint64 size = 0;
        int result = 0;
        if (c.upload)
            result = ftp.uploadAs(upload, "x_a.plw", "a.plw", true);
        else if (c.verb == "RNFR" || c.verb == "RNTO")
            result = ftp.renameFile("x_a.plw", "a.plw");
        else if (c.verb == "DELE")
            result = ftp.deleteFile("a.plw");
        else
            result = ftp.fileSize("a.plw", &size);
        EXPECT_NE(result, 0);
        EXPECT_EQ(ftp.isConnected(), !c.dropped);
        const QByteArray cause = ftp.failureCause().toUtf8();
        EXPECT_FALSE(cause.contains('\0'));
        EXPECT_LE(cause.size(), 2 * platform::ServerReply::kTextLimit);
        if (!ftp.isConnected()) {
            ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
        }
        EXPECT_EQ(ftp.fileSize("a.plw", &size), 0) << ftp.failureCause().toStdString();
        EXPECT_EQ(size, 5);
        EXPECT_EQ(ftp.uploadAs(upload, "x_b.plw", "b.plw"), 0) << ftp.failureCause().toStdString();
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
    QStringList modified = {}; // when each changed, as the session reads it; unchecked if empty
};

// A server that does not know MLSD lists with LIST, in the forms of the Unix daemons and of the
// Windows server. Its lines may be of any length: each is read by its form, at any size, and a
// listing with a line of no form gives the names alone (here the server's plain list of names,
// one file, whose size is then not known).
TEST(FtpReplyTest, ListingLinesAreReadByTheirFormAtAnyLength)
{
    const QByteArray longName = QByteArray(4 << 20, 'n') + ".plw";
    // A line is kept up to FtpSession::kListingLine bytes (its line end apart); a longer one is
    // of no form.
    const QByteArray linePrefix = "-rw-r--r-- 1 owner group 5 Jan 01 12:00 ";
    const QByteArray longestName =
        QByteArray(FtpSession::kListingLine - linePrefix.size() - 4, 'n') + ".plw";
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
         {{"a.plw", 1234}, {"b.plw", 77}, {"com  espacos.plw", 9}, {"c.plw", 5678}, {"d.plw", 0}},
         {"Jan 1 12:00", "Feb 3 2024", "Mar 10 09:30", "01-02-24 03:04PM", "12-31-99 11:59am"}},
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
         {{"a.plw", 0}}},
        {"a line of 8 MiB without a blank",
         "-" + QByteArray(8 << 20, 'x')
             + "\r\n"
               "-rw-r--r-- 1 owner group 9 Jan 01 12:00 i.plw\r\n",
         {{"a.plw", 0}}},
        {"the longest line kept", linePrefix + longestName + "\r\n", {{longestName, 5}}},
        {"a line a byte longer", linePrefix + 'n' + longestName + "\r\n", {{"a.plw", 0}}},
    };
    for (const Listing &c : cases) {
        SCOPED_TRACE(c.name);
        RawReplyServer server(RawReplyServer::Protocol::Ftp, "LIST", c.lines);
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        FtpSession ftp;
        useServer(ftp, server);
        QList<std::pair<QByteArray, qint64>> listed;
        QStringList modified;
        ftp.setFileListHandler([&](const platform::FtpFileEntry &entry) {
            listed.append({entry.fileName.toUtf8(), entry.fileLength});
            modified.append(entry.modified);
        });
        ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
        ASSERT_EQ(ftp.listFiles("*.plw"), 0) << ftp.failureCause().toStdString();
        ASSERT_EQ(listed.size(), c.files.size());
        for (qsizetype i = 0; i < listed.size(); ++i) {
            EXPECT_TRUE(listed[i].first == c.files[i].first)
                << listed[i].first.left(100).toStdString();
            EXPECT_EQ(listed[i].second, c.files[i].second);
        }
        if (!c.modified.isEmpty()) {
            EXPECT_EQ(modified, c.modified);
        }
    }
}

} // namespace
