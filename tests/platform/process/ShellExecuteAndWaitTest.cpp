// Starting a program, with or without waiting on its end.
#include "platform/process/modProcess.h"
#include "support/TestDoubles.h"
#include "support/process/CurrentDirectory.h"
#include "support/process/RecordingProgram.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;

using platform::ShellExecuteAndWait;

namespace {

class ShellExecuteAndWaitTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QTemporaryDir dir;
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
};

} // namespace

TEST_F(ShellExecuteAndWaitTest, WaitEndsWhenTheProgramEndsWhateverItsExitCode)
{
    for (const int exitCode : {0, 3}) {
        const QString path = dir.filePath(QStringLiteral("tool%1").arg(exitCode));
        const RecordingProgram tool(path, exitCode);
        ShellExecuteAndWait(path, true, "a b<@>c");
        // Recorded before it exited, so already there when the wait returns.
        ASSERT_TRUE(tool.ran());
        EXPECT_EQ(tool.arguments(), QStringList {"a b<@>c"});
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(ShellExecuteAndWaitTest, NameWithoutFolderIsTakenFromTheCurrentDirectoryNotFromPath)
{
    const CurrentDirectory cd(dir.path());
    const RecordingProgram tool(dir.filePath("ferramenta"));
    ShellExecuteAndWait("ferramenta", true, "");
    EXPECT_EQ(tool.arguments(), QStringList());

    // "sh" is on PATH but not in the current directory.
    ShellExecuteAndWait("sh", true, "-c true");
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text, "Unable To open this file: \n sh");
}
