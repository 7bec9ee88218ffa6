#include "UpdaterTestSupport.h"
#include "updater/core/MainMod.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <thread>

using namespace rastel;
using namespace testing_support;

namespace {

// A stand-in program running from a folder under its own executable name.
class RunningProgram
{
public:
    explicit RunningProgram(const QString &path)
    {
        if (copySleepProgram(path))
            m_process.start(path, {QStringLiteral("60")});
        m_process.waitForStarted();
    }
    ~RunningProgram()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

} // namespace

TEST(IsProcessRunning, ExactExecutableNamesOfThisUser)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("a") && QDir(dir.path()).mkdir("b"));
    // Unusual names, so that nothing else on the machine runs them.
    const QString name = QStringLiteral("DravikT%1").arg(QDateTime::currentMSecsSinceEpoch());
    const RunningProgram tools(dir.filePath("a/" + name + "ools"));
    ASSERT_TRUE(tools.running());

    // A longer name, a prefix, or another letter case is another program.
    EXPECT_TRUE(IsProcessRunning(name + "ools"));
    EXPECT_FALSE(IsProcessRunning(name));
    EXPECT_FALSE(IsProcessRunning(name.toUpper() + "OOLS"));
    EXPECT_FALSE(IsProcessRunning(""));

    {
        const RunningProgram program(dir.filePath("b/" + name));
        ASSERT_TRUE(program.running());
        EXPECT_TRUE(IsProcessRunning(name));
        // With a folder: only the program of that folder.
        EXPECT_TRUE(IsProcessRunning(name, dir.filePath("b")));
        EXPECT_TRUE(IsProcessRunning(name, dir.filePath("b/")));
        EXPECT_FALSE(IsProcessRunning(name, dir.filePath("a")));
    }
    EXPECT_FALSE(IsProcessRunning(name));
    EXPECT_FALSE(IsProcessRunning(name, dir.filePath("b")));
}

TEST(IsProcessRunning, AProgramReplacedOnDiskStillCounts)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("DravikR%1").arg(QDateTime::currentMSecsSinceEpoch());
    const RunningProgram program(dir.filePath(name));
    ASSERT_TRUE(program.running());
    ASSERT_TRUE(QFile::remove(dir.filePath(name)));
    EXPECT_TRUE(IsProcessRunning(name, dir.path()));
}

TEST(DelaySeconds, ReturnsOnceTheClockHasPassedTheSeconds)
{
    const QDateTime before = QDateTime::currentDateTime();
    DelaySeconds(1);
    const QDateTime after = QDateTime::currentDateTime();
    // At least one whole-second boundary lies between the two readings.
    EXPECT_GT(after.toSecsSinceEpoch(), before.toSecsSinceEpoch());
}

// No wait at all, rather than one that a negative count would make endless: the calls return
// (the bound only keeps a broken build from hanging).
TEST(DelaySeconds, ZeroOrLessReturns)
{
    const auto returned = std::make_shared<std::promise<void>>();
    std::future<void> done = returned->get_future();
    std::thread([returned] {
        DelaySeconds(0);
        DelaySeconds(-3);
        DelaySeconds(std::numeric_limits<std::int16_t>::min());
        returned->set_value();
    }).detach();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}
