#include "platform/ipc/CloseChannel.h"
#include "platform/ipc/InstanceLock.h"
#include "support/files/TestFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using platform::CloseChannel;
using platform::InstanceLock;
using testing_support::readFile;

namespace {

// Runs the event loop until the condition holds; the bound only keeps a broken build from hanging.
bool processEventsUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(InstanceLock, OneRunningCopyPerProgramFolder)
{
    QTemporaryDir site1;
    QTemporaryDir site2;
    InstanceLock first(QStringLiteral("Dravik"), site1.path());
    ASSERT_TRUE(first.tryLock());
    const QByteArray held = readFile(first.lockFilePath());

    InstanceLock second(QStringLiteral("Dravik"), site1.path() + QStringLiteral("/"));
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.isLocked());
    EXPECT_TRUE(second.heldByOtherCopy());
    EXPECT_EQ(readFile(first.lockFilePath()), held);
    EXPECT_TRUE(first.isLocked());

    InstanceLock otherSite(QStringLiteral("Dravik"), site2.path());
    EXPECT_TRUE(otherSite.tryLock());

    first.unlock();
    EXPECT_TRUE(second.tryLock());

    InstanceLock nowhere(QStringLiteral("Dravik"), site1.path() + QStringLiteral("/nao-existe"));
    EXPECT_FALSE(nowhere.tryLock());
    EXPECT_FALSE(nowhere.heldByOtherCopy());
}

// Why no lock file could be made, and what to do, by what the program folder is.
TEST(InstanceLock, AFailureSaysItsCauseAndTheRemedy)
{
    const QString lock = QStringLiteral("/opt/dravik/Dravik.lock");
    const QString folder = QStringLiteral("/opt/dravik");
    const struct
    {
        bool exists, isFolder, writable;
        const char *says;
    } cases[] = {
        {false, false, false, "não existe"},
        {true, false, false, "não existe"},
        {true, true, false, "não permite escrita"},
        {true, true, true, "verifique o espaço livre"},
    };
    for (const auto &c : cases) {
        const QString text =
            InstanceLock::failureText(lock, folder, c.exists, c.isFolder, c.writable);
        EXPECT_TRUE(text.startsWith("Não foi possível criar o ficheiro de bloqueio \"" + lock))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_TRUE(text.contains("\"" + folder + "\"")) << text.toStdString();
    }
    EXPECT_TRUE(InstanceLock::failureText(lock, folder, true, true, false)
                    .contains("permissão de escrita nessa pasta"));

    QTemporaryDir site;
    InstanceLock nowhere(QStringLiteral("Dravik"), site.path() + QStringLiteral("/nao-existe"));
    EXPECT_FALSE(nowhere.tryLock());
    EXPECT_TRUE(nowhere.failureText().contains(site.path() + "/nao-existe\" não existe"));
}

TEST(InstanceLock, TakesOverTheLockOfACopyThatDied)
{
    QTemporaryDir site;
    QTemporaryDir scratch;
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());

    // A genuine lock file whose holder is the finished process.
    QByteArray content;
    {
        QLockFile model(scratch.filePath(QStringLiteral("model.lock")));
        ASSERT_TRUE(model.tryLock(0));
        content = readFile(scratch.filePath(QStringLiteral("model.lock")));
    }
    content = QByteArray::number(deadPid) + content.mid(content.indexOf('\n'));
    InstanceLock lock(QStringLiteral("Dravik"), site.path());
    {
        QFile f(lock.lockFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    EXPECT_TRUE(lock.tryLock());
    EXPECT_TRUE(readFile(lock.lockFilePath())
                    .startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
}

class CloseChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(channel.listen()) << channel.errorString().toStdString();
        QObject::connect(&channel, &CloseChannel::rejected, [this] { ++rejected; });
    }

    QTemporaryDir folder;
    int closed = 0;
    int rejected = 0;
    CloseChannel channel {QStringLiteral("Dravikactualiza"), folder.path(), [this] {
                              ++closed;
                          }};
};

TEST_F(CloseChannelTest, TheCloseMessageRunsTheHandler)
{
    // Another folder or another caption reaches no window.
    QTemporaryDir otherFolder;
    EXPECT_FALSE(CloseChannel::postClose(QStringLiteral("Dravikactualiza"), otherFolder.path()));
    EXPECT_FALSE(CloseChannel::postClose(QStringLiteral("Outra"), folder.path()));

    ASSERT_TRUE(CloseChannel::postClose(QStringLiteral("Dravikactualiza"), folder.path() + "/./"));
    EXPECT_TRUE(processEventsUntil([this] { return closed == 1; }));
    EXPECT_EQ(rejected, 0);
}

TEST_F(CloseChannelTest, NothingElseOnTheChannelDoesAnything)
{
    const QByteArray message = CloseChannel::closeMessage();
    const QList<QByteArray> garbage = {
        QByteArray(),
        message.left(message.size() - 1),
        message + message,
        message + 'x',
        message.toLower(),
        'x' + message,
        QByteArray(1 << 20, 'x'),
    };
    for (const QByteArray &payload : garbage) {
        const int before = rejected;
        QLocalSocket socket;
        socket.connectToServer(
            CloseChannel::serverName(QStringLiteral("Dravikactualiza"), folder.path()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(payload);
        // Send what the kernel takes now, then leave; the server may cut a long one off first.
        socket.flush();
        socket.disconnectFromServer();
        EXPECT_TRUE(processEventsUntil([&] {
            return rejected == before + 1 && socket.state() == QLocalSocket::UnconnectedState;
        })) << payload.left(16).toStdString();
    }
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(rejected, garbage.size());
}

} // namespace
