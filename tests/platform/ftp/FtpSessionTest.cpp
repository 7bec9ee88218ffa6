#include "platform/ftp/FtpSession.h"
#include "runtime/RtError.h"
#include "support/files/TestFiles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/process/ServerProcess.h"
#include "support/rawserver/RawReplyServer.h"

#include <QBuffer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <curl/curl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <thread>

using platform::FtpFileEntry;
using platform::FtpSession;
using testing_support::FtpTestServer;
using testing_support::RawReplyServer;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Every byte value, line ends included, so a text-mode transfer would show.
QByteArray binaryData(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 256) & 0xFF);
    return data;
}

QStringList sortedEntries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

void useAccount(FtpSession &ftp, const FtpTestServer &server)
{
    ftp.setHostName(server.hostPort());
    ftp.setUserName(server.user());
    ftp.setPassword(server.password());
}

// One server per kind of daemon for the suite; each test works in a folder of its own below
// the root.
class FtpSessionTest : public ::testing::TestWithParam<FtpTestServer::Mode>
{
protected:
    static void TearDownTestSuite() { servers.clear(); }

    void SetUp() override
    {
        std::unique_ptr<FtpTestServer> &started = servers[GetParam()];
        if (!started)
            started = std::make_unique<FtpTestServer>(GetParam());
        server = started.get();
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ASSERT_TRUE(local.isValid());
        useAccount(ftp, *server);
    }

    // Connects and enters a fresh folder named after the test.
    void enter(const QString &folder)
    {
        QDir(server->rootPath()).mkpath(folder);
        ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
        ASSERT_EQ(ftp.changeDirectory(folder), 0) << ftp.lastErrorText().toStdString();
    }

    static std::map<FtpTestServer::Mode, std::unique_ptr<FtpTestServer>> servers;
    FtpTestServer *server = nullptr;
    QTemporaryDir local;
    FtpSession ftp;
};

std::map<FtpTestServer::Mode, std::unique_ptr<FtpTestServer>> FtpSessionTest::servers;

INSTANTIATE_TEST_SUITE_P(Servers, FtpSessionTest,
                         ::testing::Values(FtpTestServer::Mode::Overwrite,
                                           FtpTestServer::Mode::Strict,
                                           FtpTestServer::Mode::AutoRename),
                         [](const ::testing::TestParamInfo<FtpTestServer::Mode> &info) {
                             return std::string(FtpTestServer::modeName(info.param));
                         });

TEST_P(FtpSessionTest, WrongPasswordFailsAndLeavesTheSessionDisconnected)
{
    ftp.setPassword(server->password() + "x");
    EXPECT_NE(ftp.connect(), 0);
    EXPECT_FALSE(ftp.isConnected());
    EXPECT_FALSE(ftp.lastErrorText().contains(server->password()));
    EXPECT_EQ(ftp.listFiles("*"), FtpSession::NotConnected);

    ftp.setPassword(server->password());
    EXPECT_EQ(ftp.connect(), 0);
    EXPECT_TRUE(ftp.isConnected());
    ftp.disconnect();
    EXPECT_FALSE(ftp.isConnected());
}

// Each failure's cause, as the log gives it on the line under the system's own: in Portuguese
// with the server, then " — " and the technical text; never the password.
TEST_P(FtpSessionTest, EachFailureSaysItsCauseInPortugueseThenTheTechnicalText)
{
    const QString password = server->password();
    const QString down = QStringLiteral("127.0.0.1:%1").arg(testing_support::freeLocalPort());
    const QString account = server->hostPort();
    const struct
    {
        const char *name;
        std::function<int(FtpSession &)> fail;
        QString cause; // in words, with the server
        QString technical; // how the text after " — " starts
    } cases[] = {
        {"server down",
         [&](FtpSession &f) {
             f.setHostName(down);
             return f.connect();
         },
         "O servidor recusou a ligação (" + down + ")", "Couldn't connect to server"},
        {"host not found",
         [](FtpSession &f) {
             f.setHostName("nao-existe.invalid");
             return f.connect();
         },
         "O nome do servidor não foi encontrado (nao-existe.invalid)", "Couldn't resolve host"},
        {"wrong password",
         [&](FtpSession &f) {
             f.setPassword(password + "errada");
             return f.connect();
         },
         "O servidor recusou o utilizador ou a password (" + account + ")", "530 "},
        {"missing folder",
         [](FtpSession &f) {
             f.connect();
             return f.changeDirectory("pasta-que-falta");
         },
         "A pasta não existe no servidor, ou o acesso foi recusado (" + account + ")", "550 "},
        {"missing file",
         [&](FtpSession &f) {
             f.connect();
             return f.getFile(local.filePath("falta.plw"), "falta.plw");
         },
         "O ficheiro não existe no servidor (" + account + ")", "550 "},
        {"missing file renamed",
         [](FtpSession &f) {
             f.connect();
             return f.renameFile("falta.plw", "outro.plw");
         },
         "O ficheiro não existe no servidor, ou o acesso foi recusado (" + account + ")", "550 "},
        {"local file missing",
         [&](FtpSession &f) {
             f.connect();
             return f.putFile(local.filePath("nao-ha.plw"), "a.plw");
         },
         "Não foi possível ler ou gravar o ficheiro neste computador (" + account + ")",
         local.filePath("nao-ha.plw") + ": "},
        {"not connected", [](FtpSession &f) { return f.listFiles("*"); },
         "Não há ligação ao servidor (" + account + ")", "Not connected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FtpSession f;
        useAccount(f, *server);
        ASSERT_NE(c.fail(f), 0);
        const QString line = f.failureCause();
        const QString expected = c.cause + QStringLiteral(" — ") + c.technical;
        EXPECT_TRUE(line.startsWith(expected)) << line.toStdString();
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
    }
}

TEST_P(FtpSessionTest, HostsThatCouldReshapeTheAddressAreRefusedBeforeConnecting)
{
    const QStringList bad = {"",         "a/b",  "user:pw@host", "host:0",      "host:70000",
                             "host:21x", "[::1", "host name",    "host\r\nQUIT"};
    for (const QString &host : bad) {
        ftp.setHostName(host);
        EXPECT_EQ(ftp.connect(), FtpSession::InvalidHost) << host.toStdString();
    }
    // A refused port is a plain connection failure.
    ftp.setHostName("127.0.0.1:1");
    const int result = ftp.connect();
    EXPECT_NE(result, 0);
    EXPECT_NE(result, FtpSession::InvalidHost);
}

TEST_P(FtpSessionTest, RepliesArePassedOnButNeverThePassword)
{
    QList<int> codes;
    QString all;
    ftp.setReplyHandler([&](int code, const QString &text) {
        codes.append(code);
        all += text + '\n';
    });
    ASSERT_NO_FATAL_FAILURE(enter("replies"));
    EXPECT_TRUE(codes.contains(220));
    EXPECT_TRUE(codes.contains(230));
    EXPECT_EQ(ftp.lastReplyCode(), 250); // the folder change
    EXPECT_FALSE(all.contains(server->password()));
}

TEST_P(FtpSessionTest, PutThenRenameLeavesOnlyTheFinalName)
{
    ASSERT_NO_FATAL_FAILURE(enter("lixo/plwreceive"));
    const QString name = "E0001R0002T0001N000000000001.plw";
    const QByteArray data = binaryData(70000);
    writeFile(local.filePath(name), data);

    QList<QPair<qint64, qint64>> progress;
    ftp.setProgressHandler([&](qint64 done, qint64 total) { progress.append({done, total}); });
    ASSERT_EQ(ftp.putFile(local.filePath(name), "x_" + name), 0)
        << ftp.lastErrorText().toStdString();
    ASSERT_EQ(ftp.renameFile("x_" + name, name), 0) << ftp.lastErrorText().toStdString();

    const QString remote = server->pathOf("lixo/plwreceive");
    EXPECT_EQ(sortedEntries(remote), QStringList {name});
    EXPECT_EQ(readFile(remote + '/' + name), data);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), qMakePair(qint64(data.size()), qint64(data.size())));

    // A second file in the same session, and a rename whose source is gone.
    ASSERT_EQ(ftp.putFile(local.filePath(name), "x_second.plw"), 0);
    EXPECT_EQ(ftp.renameFile("x_second.plw", "second.plw"), 0);
    EXPECT_NE(ftp.renameFile("x_second.plw", "third.plw"), 0);
    EXPECT_TRUE(ftp.isConnected());
    EXPECT_EQ(sortedEntries(remote), (QStringList {name, "second.plw"}));
}

TEST_P(FtpSessionTest, UploadAsReplacesALeftoverAndAnEarlierCopy)
{
    ASSERT_NO_FATAL_FAILURE(enter("upload-as"));
    const QString name = "E0001R0002T0001N000000000007.plw";
    const QByteArray data = binaryData(50000);
    writeFile(local.filePath(name), data);
    const QString remote = server->pathOf("upload-as");

    // What an upload cut short leaves behind.
    writeFile(remote + "/x_" + name, data.left(1000));
    ASSERT_EQ(ftp.uploadAs(local.filePath(name), "x_" + name, name), 0)
        << ftp.lastErrorText().toStdString();
    EXPECT_EQ(sortedEntries(remote), QStringList {name});
    EXPECT_EQ(readFile(remote + '/' + name), data);

    // Sent again after the marking failed: the earlier copy is replaced.
    ASSERT_EQ(ftp.uploadAs(local.filePath(name), "x_" + name, name), 0)
        << ftp.lastErrorText().toStdString();
    EXPECT_EQ(sortedEntries(remote), QStringList {name});
    EXPECT_EQ(readFile(remote + '/' + name), data);

    // Nothing is left when there is nothing to remove either.
    EXPECT_NE(ftp.deleteFile("x_" + name), 0);
    EXPECT_TRUE(ftp.isConnected());
    qint64 size = 0;
    EXPECT_EQ(ftp.fileSize(name, &size), 0);
    EXPECT_EQ(size, data.size());
    EXPECT_NE(ftp.fileSize("x_" + name, &size), 0);
}

TEST_P(FtpSessionTest, UploadAsFailsWhenTheServerDoesNotEndUpHoldingTheFile)
{
    ASSERT_NO_FATAL_FAILURE(enter("upload-as-stuck"));
    const QString name = "E0001R0002T0001N000000000008.plw";
    writeFile(local.filePath(name), binaryData(30000));
    const QString remote = server->pathOf("upload-as-stuck");
    // A leftover that cannot be removed: each kind of server fails another step.
    ASSERT_TRUE(QDir().mkpath(remote + "/x_" + name + "/d"));
    EXPECT_NE(ftp.uploadAs(local.filePath(name), "x_" + name, name), 0);
    EXPECT_FALSE(QFileInfo(remote + '/' + name).isFile());
    EXPECT_FALSE(ftp.lastErrorText().isEmpty());
}

// A name goes into the failure's text as it is, "%" and all.
TEST_P(FtpSessionTest, AWrongSizeAfterTheUploadIsSaidWithTheNameAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(enter("upload-as-lie"));
    writeFile(server->pathOf("upload-as-lie/.sizelie"));
    const QString name = "a%1b%2c%%.plw";
    writeFile(local.filePath("up"), binaryData(3000));
    EXPECT_EQ(ftp.uploadAs(local.filePath("up"), "x_" + name, name), FtpSession::SizeMismatch);
    EXPECT_EQ(ftp.lastErrorText(), name + " holds 1 bytes on the server instead of 3000");
}

TEST_P(FtpSessionTest, NamesKnownAbsentAreUploadedWithoutRemovalOrSizeCheck)
{
    ASSERT_NO_FATAL_FAILURE(enter("upload-absent"));
    const QString remote = server->pathOf("upload-absent");
    writeFile(remote + "/other.plw", "o");
    int listEvents = 0;
    ftp.setFileListHandler([&](const platform::FtpFileEntry &) { ++listEvents; });
    QStringList names;
    ASSERT_EQ(ftp.listNames("*.plw", names), 0) << ftp.lastErrorText().toStdString();
    EXPECT_EQ(names, QStringList {"other.plw"});
    EXPECT_EQ(listEvents, 0); // returned, not raised

    const QString name = "E0001R0002T0001N000000000009.plw";
    writeFile(local.filePath(name), binaryData(20000));
    QList<int> replies;
    ftp.setReplyHandler([&](int code, const QString &) { replies.append(code); });
    ASSERT_EQ(ftp.uploadAs(local.filePath(name), "x_" + name, name, true), 0)
        << ftp.lastErrorText().toStdString();
    EXPECT_EQ(readFile(remote + '/' + name), binaryData(20000));
    EXPECT_FALSE(QFile::exists(remote + "/x_" + name));
    // No SIZE was asked (213) and no leftover removed (DELE answers 250 or 550).
    EXPECT_FALSE(replies.contains(213)) << ::testing::PrintToString(replies);
    EXPECT_FALSE(replies.contains(550)) << ::testing::PrintToString(replies);

    // The full rule, for contrast, checks the size.
    replies.clear();
    ASSERT_EQ(ftp.uploadAs(local.filePath(name), "x_" + name, name), 0);
    EXPECT_TRUE(replies.contains(213)) << ::testing::PrintToString(replies);
}

TEST_P(FtpSessionTest, RenameReplacingReplacesOnlyWhenTheSourceIsThere)
{
    ASSERT_NO_FATAL_FAILURE(enter("replacing"));
    const QString remote = server->pathOf("replacing");
    writeFile(remote + "/a.plw", "new");
    writeFile(remote + "/x_a.plw", "old");
    ASSERT_EQ(ftp.renameReplacing("a.plw", "x_a.plw"), 0) << ftp.lastErrorText().toStdString();
    EXPECT_EQ(sortedEntries(remote), QStringList {"x_a.plw"});
    EXPECT_EQ(readFile(remote + "/x_a.plw"), "new");

    EXPECT_NE(ftp.renameReplacing("a.plw", "x_a.plw"), 0);
    EXPECT_EQ(readFile(remote + "/x_a.plw"), "new");
}

TEST_P(FtpSessionTest, LineBreaksInNamesNeverReachTheServer)
{
    ASSERT_NO_FATAL_FAILURE(enter("names"));
    writeFile(server->pathOf("names/a.plw"), "a");
    EXPECT_EQ(ftp.renameFile("a.plw", "b.plw\r\nDELE a.plw"), FtpSession::InvalidName);
    EXPECT_EQ(ftp.renameFile("a.plw\nDELE a.plw", "b.plw"), FtpSession::InvalidName);
    EXPECT_EQ(ftp.getFile(local.filePath("a"), "a.plw\r\nDELE a.plw"), FtpSession::InvalidName);
    EXPECT_EQ(ftp.putFile(local.filePath("a"), "a\nb"), FtpSession::InvalidName);
    EXPECT_EQ(sortedEntries(server->pathOf("names")), QStringList {"a.plw"});
}

TEST_P(FtpSessionTest, MaskListsExactlyTheMatchingNames)
{
    const QStringList matching = {"E0001R0002T0001N000000000001.plw",
                                  "E9999R0002T9001N123456789012.plw",
                                  "e0003r0002t0001n000000000003.PLW"};
    const QStringList others = {
        "x_E0001R0002T0001N000000000002.plw", // already fetched
        "E0001R0003T0001N000000000004.plw", // another receiver
        "E0001R0002T0001N00000000005.plw", // number one digit short
        "E0001R0002T0001N0000000000006.plw", // one digit long
        "E0001R0002T0001N000000000007.plw.txt",
        "E0001R0002T0001N00000000'008.plw", // a quote: not a bare name
    };
    for (const QString &name : matching + others)
        writeFile(server->pathOf("plwsend/" + name), name.toUtf8());
    QDir(server->rootPath()).mkpath("plwsend/E0001R0002T0001N000000000009.plw"); // a folder

    ASSERT_NO_FATAL_FAILURE(enter("plwsend"));
    ftp.setListWithSizes(true);
    QList<FtpFileEntry> listed;
    ftp.setFileListHandler([&](const FtpFileEntry &e) { listed.append(e); });
    ASSERT_EQ(ftp.listFiles("E????R0002T????N????????????.plw"), 0)
        << ftp.lastErrorText().toStdString();

    QStringList names;
    for (const FtpFileEntry &e : listed) {
        names.append(e.fileName);
        if (!e.fileName.endsWith("9.plw")) { // the folder has no size to tell
            EXPECT_EQ(e.fileLength, e.fileName.size()) << e.fileName.toStdString();
        }
    }
    names.sort();
    QStringList expected = matching;
    expected.append("E0001R0002T0001N000000000009.plw");
    expected.sort();
    EXPECT_EQ(names, expected);

    // The reply channel's mask, and a mask that matches nothing.
    listed.clear();
    ASSERT_EQ(ftp.listFiles("E????R????T9001N123456789012.plw"), 0);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].fileName, "E9999R0002T9001N123456789012.plw");
    listed.clear();
    ASSERT_EQ(ftp.listFiles("E????R7777T????N????????????.plw"), 0);
    EXPECT_TRUE(listed.isEmpty());
}

// Without a question per file, the one listing command brings the sizes, and folders are left
// out; a download's progress then counts towards the listed size.
TEST_P(FtpSessionTest, OneListingBringsTheSizesAndTheProgressUsesThem)
{
    const QByteArray data = binaryData(200000);
    writeFile(server->pathOf("sized/E0001R0002T0001N000000000001.plw"), data);
    writeFile(server->pathOf("sized/E0001R0002T0001N000000000002.plw"), "12345");
    QDir(server->rootPath()).mkpath("sized/E0001R0002T0001N000000000009.plw");
    // Each file's time comes with the listing too, so a changed file can be told.
    for (const auto &[name, year] : {std::pair {"1", 2024}, std::pair {"2", 2025}}) {
        QFile file(
            server->pathOf(QStringLiteral("sized/E0001R0002T0001N00000000000%1.plw").arg(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(year, 1, 2), QTime(3, 4, 5), Qt::UTC),
                                     QFileDevice::FileModificationTime));
    }
    ASSERT_NO_FATAL_FAILURE(enter("sized"));
    QList<FtpFileEntry> listed;
    ftp.setFileListHandler([&](const FtpFileEntry &e) { listed.append(e); });
    ASSERT_EQ(ftp.listFiles("E????R0002T????N????????????.plw"), 0)
        << ftp.lastErrorText().toStdString();
    std::sort(listed.begin(), listed.end(),
              [](const FtpFileEntry &x, const FtpFileEntry &y) { return x.fileName < y.fileName; });
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].fileName, "E0001R0002T0001N000000000001.plw");
    EXPECT_EQ(listed[0].fileLength, data.size());
    EXPECT_EQ(listed[1].fileLength, 5);
    EXPECT_EQ(listed[0].modified, "20240102030405");
    EXPECT_EQ(listed[1].modified, "20250102030405");

    ftp.setSizeBeforeDownload(false);
    qint64 total = -1;
    ftp.setProgressHandler([&](qint64, qint64 t) { total = t; });
    QBuffer sink;
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    ASSERT_EQ(ftp.getFile(sink, listed[0].fileName, listed[0].fileLength), 0);
    EXPECT_EQ(total, data.size());
    EXPECT_EQ(sink.data(), data);
}

TEST_P(FtpSessionTest, GetReturnsTheSameBytesAndKeepsNoPartialFile)
{
    const QByteArray data = binaryData(300000);
    writeFile(server->pathOf("get/E0001R0002T0001N000000000001.plw"), data);
    ASSERT_NO_FATAL_FAILURE(enter("get"));

    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    ftp.setProgressHandler([&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
    });
    const QString target = local.filePath("copy.plw");
    ASSERT_EQ(ftp.getFile(target, "E0001R0002T0001N000000000001.plw"), 0)
        << ftp.lastErrorText().toStdString();
    EXPECT_EQ(readFile(target), data);
    EXPECT_EQ(lastDone, data.size());
    EXPECT_EQ(lastTotal, data.size());

    const QString missing = local.filePath("missing.plw");
    EXPECT_NE(ftp.getFile(missing, "nothing-here.plw"), 0);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_TRUE(ftp.isConnected());
    // The session goes on after a failed transfer.
    EXPECT_EQ(ftp.getFile(target, "E0001R0002T0001N000000000001.plw"), 0);
}

TEST_P(FtpSessionTest, ADownloadThatCannotBeWrittenWholeFailsAndKeepsTheOldFile)
{
    writeFile(server->pathOf("get/E0001R0002T0001N000000000001.plw"), binaryData(4000));
    ASSERT_NO_FATAL_FAILURE(enter("get"));
    const QString target = local.filePath("copy.plw");
    writeFile(target, "old");
    {
        // The bytes wait in the file's buffer; only writing them out at the end fails.
        const testing_support::ScopedFileSizeLimit fullDisk(1024);
        EXPECT_NE(ftp.getFile(target, "E0001R0002T0001N000000000001.plw"), 0);
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_TRUE(ftp.isConnected());
}

TEST_P(FtpSessionTest, ADownloadWithoutTheSizeQuestionBringsTheSameBytes)
{
    const QByteArray data = binaryData(200000);
    writeFile(server->pathOf("get/E0001R0002T0001N000000000001.plw"), data);
    ASSERT_NO_FATAL_FAILURE(enter("get"));

    QList<int> replies;
    ftp.setReplyHandler([&](int code, const QString &) { replies.append(code); });
    ftp.setSizeBeforeDownload(false);
    const QString target = local.filePath("copy.plw");
    ASSERT_EQ(ftp.getFile(target, "E0001R0002T0001N000000000001.plw"), 0)
        << ftp.lastErrorText().toStdString();
    EXPECT_EQ(readFile(target), data);
    // No SIZE was asked (its answer is 213): the transfer itself is all it took.
    EXPECT_FALSE(replies.contains(213)) << ::testing::PrintToString(replies);
    EXPECT_TRUE(replies.contains(226)) << ::testing::PrintToString(replies);
}

TEST_P(FtpSessionTest, MissingFolderFailsAndKeepsTheCurrentOne)
{
    ASSERT_NO_FATAL_FAILURE(enter("here"));
    EXPECT_NE(ftp.changeDirectory("not/there"), 0);
    EXPECT_EQ(ftp.remoteDirectory(), "here");
    writeFile(local.filePath("f"), "f");
    ASSERT_EQ(ftp.putFile(local.filePath("f"), "f.plw"), 0);
    EXPECT_TRUE(QFile::exists(server->pathOf("here/f.plw")));
}

TEST_P(FtpSessionTest, AbsoluteFolderStartsFromTheServersRoot)
{
    writeFile(server->pathOf("downloads/ListaActualizacoes.xml"), "<x/>");
    ASSERT_NO_FATAL_FAILURE(enter("elsewhere"));
    ASSERT_EQ(ftp.changeDirectory("/downloads"), 0) << ftp.lastErrorText().toStdString();
    ASSERT_EQ(ftp.getFile(local.filePath("l.xml"), "ListaActualizacoes.xml"), 0);
    EXPECT_EQ(readFile(local.filePath("l.xml")), "<x/>");
}

TEST_P(FtpSessionTest, CancelStopsATransferAndTheSessionGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(enter("cancel"));
    const QByteArray data = binaryData(8 * 1024 * 1024);
    writeFile(local.filePath("big"), data);
    writeFile(server->pathOf("cancel/big.plw"), data);

    int events = 0;
    ftp.setProgressHandler([&](qint64 done, qint64) {
        ++events;
        if (done > 0)
            ftp.cancel();
    });
    EXPECT_NE(ftp.putFile(local.filePath("big"), "x_up.plw"), 0);
    const QString partial = local.filePath("down.plw");
    EXPECT_NE(ftp.getFile(partial, "big.plw"), 0);
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_GT(events, 0);

    ftp.setProgressHandler({});
    // The cut-short upload left part of the file, which not every server overwrites.
    EXPECT_EQ(ftp.deleteFile("x_up.plw"), 0) << ftp.lastErrorText().toStdString();
    EXPECT_EQ(ftp.putFile(local.filePath("big"), "x_up.plw"), 0)
        << ftp.lastErrorText().toStdString();
    EXPECT_EQ(readFile(server->pathOf("cancel/x_up.plw")), data);
}

TEST_P(FtpSessionTest, HandlerErrorsReachTheCallerAndTheSessionGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(enter("throwing"));
    writeFile(local.filePath("f"), binaryData(200000));
    ftp.setProgressHandler([](qint64, qint64) { throw rt::Error(rt::ErrOverflow); });
    try {
        ftp.putFile(local.filePath("f"), "f.plw");
        ADD_FAILURE() << "no exception";
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), rt::ErrOverflow);
    }
    ftp.setProgressHandler({});
    EXPECT_EQ(ftp.putFile(local.filePath("f"), "f.plw"), 0) << ftp.lastErrorText().toStdString();
    EXPECT_EQ(readFile(server->pathOf("throwing/f.plw")).size(), 200000);
}

// A server of its own per test, which the tests make refuse commands or answer them with
// replies of another class than their own.
class FtpSessionRepliesTest : public ::testing::Test
{
protected:
    using Answer = FtpTestServer::Answer;

    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        ASSERT_TRUE(local.isValid());
        useAccount(ftp, server);
        ASSERT_NO_FATAL_FAILURE(reconnect());
    }
    void reconnect()
    {
        if (!ftp.isConnected()) {
            ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
        }
    }
    // The start of a failure's cause: in words, then the server.
    QString causeStart(const QString &words) const
    {
        return words + QStringLiteral(" (") + server.hostPort() + QStringLiteral(") — ");
    }

    FtpTestServer server;
    QTemporaryDir local;
    FtpSession ftp;
};

// Bytes full of line ends, which a transfer in text mode rewrites.
QByteArray withLineEnds()
{
    return QByteArray("linha\r\n").repeated(2000) + binaryData(20000);
}

// libcurl takes the type as set when it sends TYPE, not when the server accepts it: after a
// refused "TYPE I" its next transfer on the connection would go in text mode, the server in
// ASCII since the last listing. The session drops the connection instead, and the next one
// moves the bytes as they are.
TEST_F(FtpSessionRepliesTest, ARefusedTypeDropsTheConnectionAndNoByteMovesAsText)
{
    const QByteArray data = withLineEnds();
    writeFile(local.filePath("up"), data);
    writeFile(server.pathOf("down.plw"), data);
    qint64 size = 0;
    const struct
    {
        const char *name;
        std::function<int()> run;
        int result;
    } cases[] = {
        {"upload", [&] { return ftp.putFile(local.filePath("up"), "up.plw"); },
         CURLE_FTP_COULDNT_SET_TYPE},
        {"download", [&] { return ftp.getFile(local.filePath("down"), "down.plw"); },
         CURLE_FTP_COULDNT_SET_TYPE},
        // The session's own "TYPE I", before SIZE.
        {"size", [&] { return ftp.fileSize("down.plw", &size); }, CURLE_QUOTE_ERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(reconnect());
        // A listing leaves the server in text mode.
        QStringList names;
        ASSERT_EQ(ftp.listNames("*", names), 0) << ftp.failureCause().toStdString();
        server.failOnce("error", "TYPE", "I");
        EXPECT_EQ(c.run(), c.result) << ftp.failureCause().toStdString();
        EXPECT_FALSE(ftp.isConnected());
        EXPECT_TRUE(ftp.failureCause().startsWith(
            causeStart("O servidor recusou o modo de transferência pedido") + "504 "))
            << ftp.failureCause().toStdString();

        ASSERT_NO_FATAL_FAILURE(reconnect());
        ASSERT_EQ(ftp.putFile(local.filePath("up"), "again.plw"), 0)
            << ftp.failureCause().toStdString();
        EXPECT_EQ(readFile(server.pathOf("again.plw")), data);
        ASSERT_EQ(ftp.getFile(local.filePath("down"), "down.plw"), 0)
            << ftp.failureCause().toStdString();
        EXPECT_EQ(readFile(local.filePath("down")), data);
    }
    EXPECT_EQ(server.faultsDone().size(), 3);
}

// Each command the session sends itself is judged by the reply it expects: RNFR 350, RNTO and
// DELE 2xx, SIZE 213, TYPE 2xx. Any other fails with the server's reply; a preliminary one
// (1xx) also drops the connection, since the final reply may still come and would be taken for
// the next command's. Either way the session goes on, in step with the server.
TEST_F(FtpSessionRepliesTest, EachCommandIsJudgedByTheReplyItExpects)
{
    qint64 size = 0;
    const auto rename = [&] {
        return ftp.renameFile("a.plw", "b.plw");
    };
    const auto remove = [&] {
        return ftp.deleteFile("a.plw");
    };
    const auto sizeOf = [&] {
        return ftp.fileSize("a.plw", &size);
    };
    const struct
    {
        const char *command;
        Answer how;
        const char *reply;
        std::function<int()> run;
        bool dropped;
        bool renamed; // b.plw is there afterwards
        bool removed; // a.plw is gone
        int result = 0; // when not the one its class gives
    } cases[] = {
        {"RNTO", Answer::NotDone, "350 more", rename, false, false, false},
        {"RNTO", Answer::NotDone, "150 more", rename, true, false, false},
        {"RNTO", Answer::DoneAfter, "150 wait", rename, true, true, true},
        // RNTO is never sent after it.
        {"RNFR", Answer::Done, "250 done", rename, false, false, false},
        {"RNFR", Answer::NotDone, "150 wait", rename, true, false, false},
        {"DELE", Answer::NotDone, "350 more", remove, false, false, false},
        {"DELE", Answer::DoneAfter, "150 wait", remove, true, false, true},
        {"SIZE", Answer::NotDone, "250 done", sizeOf, false, false, false},
        {"SIZE", Answer::NotDone, "150 wait", sizeOf, true, false, false},
        {"TYPE", Answer::NotDone, "150 wait", sizeOf, true, false, false},
        // A type not set leaves the server in one the session does not know.
        {"TYPE", Answer::NotDone, "350 more", sizeOf, true, false, false, CURLE_QUOTE_ERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " answered " + c.reply);
        QFile::remove(server.pathOf("b.plw"));
        writeFile(server.pathOf("a.plw"), "12345");
        ASSERT_NO_FATAL_FAILURE(reconnect());
        // The session asks TYPE only until the server is in binary mode.
        if (QByteArray(c.command) == "TYPE") {
            QStringList names;
            ASSERT_EQ(ftp.listNames("*", names), 0);
        }
        server.answer(c.command, ".*", c.how, c.reply);
        const int result = c.run();
        server.stopAnswering();
        const int expected = c.result != 0 ? c.result
            : c.dropped                    ? CURLE_WEIRD_SERVER_REPLY
                                           : CURLE_QUOTE_ERROR;
        EXPECT_EQ(result, expected) << ftp.failureCause().toStdString();
        EXPECT_EQ(ftp.isConnected(), !c.dropped);
        const QString technical = QString::fromLatin1(c.reply) + " (reply to " + c.command + ")";
        EXPECT_TRUE(ftp.failureCause().endsWith(" — " + technical))
            << ftp.failureCause().toStdString();
        // The server carries out a command it answered early only after the reply has gone,
        // so the session may be back before the file is moved.
        const auto settled = [&] {
            return QFile::exists(server.pathOf("b.plw")) == c.renamed
                && !QFile::exists(server.pathOf("a.plw")) == (c.removed || c.renamed);
        };
        for (const QDeadlineTimer deadline(10000);
             c.how == Answer::DoneAfter && !settled() && !deadline.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(QFile::exists(server.pathOf("b.plw")), c.renamed);
        EXPECT_EQ(!QFile::exists(server.pathOf("a.plw")), c.removed || c.renamed);

        // In step again: each command gets its own reply.
        ASSERT_NO_FATAL_FAILURE(reconnect());
        writeFile(server.pathOf("a.plw"), "12345");
        EXPECT_EQ(ftp.fileSize("a.plw", &size), 0) << ftp.failureCause().toStdString();
        EXPECT_EQ(size, 5);
        EXPECT_EQ(ftp.renameFile("a.plw", "c.plw"), 0) << ftp.failureCause().toStdString();
        EXPECT_EQ(ftp.deleteFile("c.plw"), 0) << ftp.failureCause().toStdString();
        EXPECT_TRUE(ftp.isConnected());
    }
}

// The rename goes in the upload's own operation, after the server confirmed the transfer: a
// rename that fails is said as such, never as a failed transfer, and leaves no file under the
// final name; once the server behaves, the upload goes through.
TEST_F(FtpSessionRepliesTest, AnUploadWhoseRenameFailsSaysSo)
{
    const QByteArray data = withLineEnds();
    writeFile(local.filePath("up"), data);
    const QString renamed = QStringLiteral("O ficheiro foi enviado, mas não mudou de nome: ");
    const struct
    {
        const char *name;
        std::function<void()> misbehave;
        bool namesAbsent;
        QString cause; // how the failure's cause starts
        bool dropped;
    } cases[] = {
        {"RNTO answered 350", [&] { server.answer("RNTO", ".*", Answer::NotDone, "350 more"); },
         true,
         causeStart(renamed + "o servidor deu uma resposta que não se esperava")
             + "350 more (reply to RNTO)",
         false},
        {"RNTO answered 150", [&] { server.answer("RNTO", ".*", Answer::NotDone, "150 more"); },
         false,
         causeStart(renamed + "o servidor deu uma resposta que não se esperava")
             + "150 more (reply to RNTO)",
         true},
        {"RNFR refused", [&] { server.failOnce("error", "RNFR", ".*"); }, true,
         causeStart(renamed + "o ficheiro não existe no servidor, ou o acesso foi recusado")
             + "550 ",
         false},
        {"the transfer refused", [&] { server.failOnce("error", "STOR", ".*"); }, true,
         causeStart("O servidor não tem espaço em disco") + "452 ", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("E0001R0002T0001N%1.plw").arg(++n, 12, 10, QChar(u'0'));
        ASSERT_NO_FATAL_FAILURE(reconnect());
        c.misbehave();
        EXPECT_NE(ftp.uploadAs(local.filePath("up"), "x_" + name, name, c.namesAbsent), 0);
        server.stopAnswering();
        EXPECT_TRUE(ftp.failureCause().startsWith(c.cause)) << ftp.failureCause().toStdString();
        EXPECT_EQ(ftp.isConnected(), !c.dropped);
        EXPECT_FALSE(QFile::exists(server.pathOf(name)));

        ASSERT_NO_FATAL_FAILURE(reconnect());
        ASSERT_EQ(ftp.uploadAs(local.filePath("up"), "x_" + name, name), 0)
            << ftp.failureCause().toStdString();
        EXPECT_EQ(readFile(server.pathOf(name)), data);
        EXPECT_FALSE(QFile::exists(server.pathOf("x_" + name)));
    }
}

// A server of its own per test, since these tests kill or freeze it.
class FtpSessionServerLossTest : public ::testing::Test
{
protected:
    void connectWithTimeouts(int connectSeconds, int idleSeconds)
    {
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        useAccount(ftp, server);
        ftp.setTimeouts(connectSeconds, idleSeconds);
        ASSERT_EQ(ftp.connect(), 0) << whyNotConnected();
    }

    // The session's error and the server's log, for a connect that failed.
    std::string whyNotConnected() const
    {
        return (ftp.lastErrorText() + QStringLiteral("\nserver log:\n") + server.logText())
            .toStdString();
    }

    FtpTestServer server;
    FtpSession ftp;
};

TEST_F(FtpSessionServerLossTest, ServerKilledDuringAnUploadGivesAnError)
{
    QTemporaryDir local;
    writeFile(local.filePath("big"), binaryData(16 * 1024 * 1024));
    ASSERT_NO_FATAL_FAILURE(connectWithTimeouts(5, 5));
    ftp.setProgressHandler([&](qint64 done, qint64) {
        if (done > 0)
            server.kill();
    });
    EXPECT_NE(ftp.putFile(local.filePath("big"), "x_big.plw"), 0);
    EXPECT_FALSE(ftp.isConnected());
    EXPECT_NE(ftp.renameFile("x_big.plw", "big.plw"), 0);
    ftp.disconnect();
}

TEST_F(FtpSessionServerLossTest, ServerThatStopsAnsweringEndsTheOperation)
{
    // Only what runs on the silent server gets the short idle time: a login on a loaded
    // machine may take longer than that (four replies from a Python server) and must not be
    // what fails. A new idle time applies from the session's next operation on.
    constexpr int kLoginSeconds = 30;
    constexpr int kSilentSeconds = 1;
    ASSERT_NO_FATAL_FAILURE(connectWithTimeouts(kLoginSeconds, kLoginSeconds));
    ftp.setTimeouts(kLoginSeconds, kSilentSeconds);
    server.pause();
    EXPECT_NE(ftp.listFiles("*"), 0);
    EXPECT_FALSE(ftp.isConnected());
    server.resume();

    // Saying goodbye to a server gone silent must not hang either (it waits the idle time,
    // which the change of folder takes on).
    ftp.setTimeouts(kLoginSeconds, kLoginSeconds);
    ASSERT_EQ(ftp.connect(), 0) << whyNotConnected();
    ftp.setTimeouts(kLoginSeconds, kSilentSeconds);
    ASSERT_EQ(ftp.changeDirectory("/"), 0) << ftp.lastErrorText().toStdString();
    server.pause();
    ftp.disconnect();
    EXPECT_FALSE(ftp.isConnected());
    server.resume();
}

TEST_F(FtpSessionServerLossTest, CancelFromAnotherThreadEndsAWaitOnASilentServer)
{
    ASSERT_NO_FATAL_FAILURE(connectWithTimeouts(30, 30));
    server.pause();
    std::thread([&] { ftp.cancel(); }).join();
    EXPECT_EQ(ftp.listFiles("*"), CURLE_ABORTED_BY_CALLBACK);
    server.resume();
    EXPECT_TRUE(ftp.isConnected());
    EXPECT_EQ(ftp.listFiles("*"), 0) << ftp.lastErrorText().toStdString();
}

// A server of its own per test, whose transfers the tests slow down, and a short pace, so that
// what a line gone slow takes minutes or days to show shows in a second or two.
class FtpSessionPaceTest : public ::testing::Test
{
protected:
    // Half a second of allowance, then 16 KiB a second.
    static constexpr FtpSession::Pace kPace {16 * 1024, 500};
    // Six times what the allowance lets come at the floor's rate: its deadline is 3.5 s, and
    // it takes 2.4 s a quarter above the floor.
    static constexpr int kSize = 48 * 1024;

    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        ASSERT_TRUE(local.isValid());
        useAccount(ftp, server);
        ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
        ftp.setPace(kPace);
    }

    FtpTestServer server;
    QTemporaryDir local;
    FtpSession ftp;
};

TEST_F(FtpSessionPaceTest, ATransferAboveTheFloorFinishesAndOneBelowEndsByItsDeadline)
{
    const QByteArray data = binaryData(kSize);
    writeFile(local.filePath("up.plw"), data);
    const struct
    {
        const char *name;
        const char *command;
        double ofFloor; // the server's rate, as a part of the floor
        bool finishes;
    } cases[] = {
        {"download above the floor", "RETR", 1.25, true},
        // Ends as soon as it falls behind, here at about 2.8 s.
        {"download below the floor", "RETR", 0.75, false},
        {"upload above the floor", "STOR", 1.25, true},
        // Handed to the system at once, and then waiting for the server's reply: ends by its
        // deadline, seen within a second of it (the server would take 5 s).
        {"upload below the floor", "STOR", 0.6, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("f%1.plw").arg(++n);
        const bool download = QByteArray(c.command) == "RETR";
        if (download)
            writeFile(server.pathOf(name), data);
        server.trickle(c.command, name, int(kPace.floorBytesPerSecond * c.ofFloor));
        if (!ftp.isConnected()) {
            ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
        }
        const QString fetched = local.filePath(name);
        const int result =
            download ? ftp.getFile(fetched, name) : ftp.putFile(local.filePath("up.plw"), name);
        if (c.finishes) {
            EXPECT_EQ(result, 0) << ftp.failureCause().toStdString();
            EXPECT_EQ(readFile(download ? fetched : server.pathOf(name)), data);
            continue;
        }
        EXPECT_EQ(result, FtpSession::PastDeadline) << ftp.failureCause().toStdString();
        EXPECT_FALSE(ftp.isConnected());
        EXPECT_FALSE(QFile::exists(fetched));
        EXPECT_TRUE(ftp.failureCause().startsWith(
            "A transferência foi interrompida por ser demasiado lenta (menos de 16384 bytes por "
            "segundo) ("
            + server.hostPort() + ") — Too slow: "))
            << ftp.failureCause().toStdString();
    }
    server.trickle("RETR", ".*", 0);
}

// A listing and a command have their deadlines too: a listing by the bytes it brings, a
// command by the allowance alone.
TEST_F(FtpSessionPaceTest, AListingOrACommandThatTakesTooLongEnds)
{
    QDir(server.rootPath()).mkpath("slow");
    for (int i = 0; i < 20; ++i)
        writeFile(server.pathOf(QStringLiteral("slow/file%1.plw").arg(i)), "x");
    ASSERT_EQ(ftp.changeDirectory("slow"), 0) << ftp.lastErrorText().toStdString();
    server.trickle("MLSD", "slow", 64);
    EXPECT_EQ(ftp.listFiles("*.plw"), FtpSession::PastDeadline);
    EXPECT_TRUE(ftp.failureCause().startsWith("A transferência foi interrompida por ser "
                                              "demasiado lenta"))
        << ftp.failureCause().toStdString();
    server.trickle("MLSD", "slow", 0);

    // Every command waits longer than the allowance: a login takes its time, the rest not.
    FtpTestServer late(FtpTestServer::Mode::Overwrite, false, 0, 700);
    ASSERT_TRUE(late.isRunning()) << late.errorText().toStdString();
    FtpSession f;
    useAccount(f, late);
    ASSERT_EQ(f.connect(), 0) << f.lastErrorText().toStdString();
    f.setPace(kPace);
    qint64 size = 0;
    writeFile(late.pathOf("a.plw"), "a");
    EXPECT_EQ(f.fileSize("a.plw", &size), FtpSession::PastDeadline); // TYPE I, then SIZE
    EXPECT_TRUE(f.failureCause().startsWith("O servidor não respondeu a tempo ("))
        << f.failureCause().toStdString();
    EXPECT_FALSE(f.isConnected());
}

// A listing that a server drips above the floor's pace still ends, by the pace's listingMs:
// what came in whole lines before is passed on, the connection is dropped and the bound said.
// One that ends before it is whole.
TEST_F(FtpSessionPaceTest, AListingEndsByItsTime)
{
    QDir(server.rootPath()).mkpath("drip");
    QStringList all;
    for (int i = 0; i < 40; ++i) {
        all.append(QStringLiteral("E0001R0002T0001N%1.plw").arg(i, 12, 10, QChar(u'0')));
        writeFile(server.pathOf("drip/" + all.last()), "x");
    }
    ASSERT_EQ(ftp.changeDirectory("drip"), 0) << ftp.lastErrorText().toStdString();
    // Each MLSD line is some 100 bytes: at 1,000 bytes a second the listing takes 4 s.
    const FtpSession::Pace pace {512, 500, 2000};
    ftp.setPace(pace);
    for (const int rate : {1000, 40000}) {
        SCOPED_TRACE(rate);
        if (!ftp.isConnected()) {
            ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
            ASSERT_EQ(ftp.changeDirectory("drip"), 0) << ftp.lastErrorText().toStdString();
        }
        server.trickle("MLSD", "drip", rate);
        QStringList listed;
        ftp.setFileListHandler([&](const FtpFileEntry &e) { listed.append(e.fileName); });
        const int result = ftp.listFiles("*.plw");
        if (rate > 1000) {
            EXPECT_EQ(result, 0) << ftp.failureCause().toStdString();
            EXPECT_EQ(listed, all);
            continue;
        }
        EXPECT_EQ(result, FtpSession::ListingCut) << ftp.failureCause().toStdString();
        EXPECT_FALSE(ftp.isConnected());
        EXPECT_TRUE(ftp.failureCause().startsWith(
            "A lista de ficheiros do servidor não terminou em 2 segundos e foi interrompida ("
            + server.hostPort() + ") — "))
            << ftp.failureCause().toStdString();
        // Those read in time, in order.
        EXPECT_GT(listed.size(), 0);
        EXPECT_LT(listed.size(), all.size());
        EXPECT_EQ(listed, all.mid(0, listed.size()));
    }
    server.trickle("MLSD", "drip", 0);
}

// Stop during a listing a server drips: it ends within a fraction of a second, however long
// the listing would take.
TEST_F(FtpSessionPaceTest, CancelEndsAListingAtOnce)
{
    QDir(server.rootPath()).mkpath("long");
    for (int i = 0; i < 200; ++i)
        writeFile(server.pathOf(QStringLiteral("long/file%1.plw").arg(i)), "x");
    ASSERT_EQ(ftp.changeDirectory("long"), 0) << ftp.lastErrorText().toStdString();
    ftp.setPace({512, 500});
    server.trickle("MLSD", "long", 600); // half a minute
    std::thread stop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ftp.cancel();
    });
    QElapsedTimer timer;
    timer.start();
    const int result = ftp.listFiles("*.plw");
    const qint64 took = timer.elapsed();
    stop.join();
    EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK) << ftp.failureCause().toStdString();
    EXPECT_LT(took, 5000);
    std::printf("a listing stopped after %lld ms\n", static_cast<long long>(took));
    server.trickle("MLSD", "long", 0);
}

// The lines of a listing with sizes (MLSD), each of exactly its length: a matching name, or a
// name no mask of the tests matches. A lone line feed ends each: libcurl hands a listing over
// with the line ends of text mode, a carriage return and line feed as one byte.
QByteArray machineLine(int number, qsizetype length, bool matching)
{
    const QByteArray start = "type=file;size=5;modify=20240102030405; ";
    QByteArray name = matching
        ? QStringLiteral("E0001R0002T0001N%1.plw").arg(number, 12, 10, QChar(u'0')).toLatin1()
        : "x_" + QByteArray::number(number) + '_';
    if (!matching)
        name += QByteArray(length - start.size() - name.size() - 5, 'n') + ".plw";
    return start + name + '\n';
}

struct ListingCase
{
    const char *name;
    QByteArray verb; // what the server answers with the listing: MLSD or NLST
    QByteArray listing;
    int result;
    qsizetype listed; // the names passed on
    QString cause = {}; // how the failure's cause starts, after " (server) — " is left out
};

// Whatever a server sends, a listing ends at its bounds, each tried at its edge on both sides:
// kListingBytes bytes, and kListingNames names that match the mask. The names of the whole
// lines read before a bound are passed on, ListingCut returned, the connection dropped and the
// bound said in Portuguese.
TEST(FtpSessionListingTest, AListingEndsAtItsBoundsOfBytesAndNames)
{
    const qsizetype kLine = machineLine(0, 0, true).size();
    // Exactly kListingBytes: ten matching names, filler, and a matching name that ends at the
    // bound; one byte more and that last line is no longer whole within it.
    const auto ofBytes = [&](qint64 extra) {
        QByteArray listing;
        listing.reserve(FtpSession::kListingBytes + extra);
        for (int i = 0; i < 10; ++i)
            listing += machineLine(i, kLine, true);
        // Filler up to the last line's room, its last line taking what is left.
        constexpr qsizetype kFiller = 200;
        const qint64 fillTo = FtpSession::kListingBytes - kLine;
        int n = 0;
        while (fillTo - listing.size() >= 2 * kFiller)
            listing += machineLine(++n, kFiller, false);
        listing += machineLine(++n, fillTo - listing.size(), false);
        QByteArray last = machineLine(99, kLine, true);
        if (extra > 0)
            last.insert(last.indexOf("E0001"), QByteArray(extra, ' '));
        return listing + last;
    };
    const auto ofNames = [&](qsizetype count) {
        QByteArray listing;
        listing.reserve(count * kLine);
        for (qsizetype i = 0; i < count; ++i)
            listing += machineLine(int(i), kLine, true);
        return listing;
    };
    const auto ofBareNames = [](qsizetype count) {
        QByteArray listing;
        for (qsizetype i = 0; i < count; ++i)
            listing +=
                QStringLiteral("E0001R0002T0001N%1.plw\r\n").arg(i, 12, 10, QChar(u'0')).toLatin1();
        return listing;
    };
    const QString bytesCut = QStringLiteral("A lista de ficheiros do servidor passou de %1 bytes e "
                                            "foi interrompida")
                                 .arg(FtpSession::kListingBytes);
    const QString namesCut = QStringLiteral("A lista de ficheiros do servidor passou de %1 nomes e "
                                            "foi interrompida")
                                 .arg(FtpSession::kListingNames);
    const ListingCase cases[] = {
        {"bytes at the bound", "MLSD", ofBytes(0), 0, 11},
        {"a byte past the bound", "MLSD", ofBytes(1), FtpSession::ListingCut, 10, bytesCut},
        {"names at the bound", "MLSD", ofNames(FtpSession::kListingNames), 0,
         FtpSession::kListingNames},
        {"a name past the bound", "MLSD", ofNames(FtpSession::kListingNames + 1),
         FtpSession::ListingCut, FtpSession::kListingNames, namesCut},
        {"bare names at the bound", "NLST", ofBareNames(FtpSession::kListingNames), 0,
         FtpSession::kListingNames},
        {"a bare name past the bound", "NLST", ofBareNames(FtpSession::kListingNames + 1),
         FtpSession::ListingCut, FtpSession::kListingNames, namesCut},
    };
    for (const ListingCase &c : cases) {
        SCOPED_TRACE(c.name);
        RawReplyServer server(RawReplyServer::Protocol::Ftp, c.verb, c.listing);
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        FtpSession ftp;
        ftp.setHostName(server.hostPort());
        ftp.setUserName("dravik");
        ftp.setPassword("segredo");
        ASSERT_EQ(ftp.connect(), 0) << ftp.lastErrorText().toStdString();
        QStringList names;
        qsizetype listed = 0;
        QString last;
        ftp.setFileListHandler([&](const FtpFileEntry &e) {
            ++listed;
            last = e.fileName;
        });
        const int result = c.verb == "NLST"
            ? ftp.listNames("E????R0002T????N????????????.plw", names)
            : ftp.listFiles("E????R0002T????N????????????.plw");
        EXPECT_EQ(result, c.result) << ftp.failureCause().toStdString();
        EXPECT_EQ(c.verb == "NLST" ? names.size() : listed, c.listed);
        EXPECT_EQ(ftp.isConnected(), c.result == 0);
        if (!c.cause.isEmpty()) {
            EXPECT_TRUE(ftp.failureCause().startsWith(c.cause + " (" + server.hostPort() + ") — "))
                << ftp.failureCause().toStdString();
        }
    }
}

TEST(FtpSessionNamesTest, MaskRule)
{
    struct Case
    {
        const char *name;
        const char *mask;
        bool match;
    };
    const Case cases[] = {
        {"E0001R0002T0001N000000000001.plw", "E????R0002T????N????????????.plw", true},
        {"e0001r0002t0001n000000000001.PLW", "E????R0002T????N????????????.plw", true},
        {"E0001R0002T0001N00000000001.plw", "E????R0002T????N????????????.plw", false},
        {"x_E0001R0002T0001N000000000001.plw", "E????R0002T????N????????????.plw", false},
        {"abc", "*", true},
        {"", "*", true},
        {"", "?", false},
        {"abc.plw", "*.plw", true},
        {"abc.plw.txt", "*.plw", false},
        {"a.b.plw", "*.*", true},
        {"abcbd", "a*b?", true},
        {"abcbde", "a*b?", false},
        {"aXbXc", "a*b*c", true},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FtpSession::matchesMask(c.name, c.mask), c.match) << c.name << " / " << c.mask;
}

TEST(FtpSessionNamesTest, OnlyBareNamesAreSafe)
{
    for (const char *ok : {"E0001R0002T0001N000000000001.plw", "a b.plw", "x_a.plw", "a.b", "c:a"})
        EXPECT_TRUE(FtpSession::isBareName(ok)) << ok;
    for (const char *bad : {"", ".", "..", "../a.plw", "a/b", "a\\b", "/etc/passwd", "a\"b", "a'b",
                            "a`b", "a\rb", "a\nb", "a\tb", "a..b"})
        EXPECT_FALSE(FtpSession::isBareName(bad)) << bad;
}

} // namespace
