/*
 * Tests how the client hands over to the updater program Rastel. UpdaterCommandLine joins the
 * hand-over fields with "<@>" into one string, and StartUpdater starts Rastel from the given
 * folder with that string as its only argument. Each fixture test gets a fresh temporary directory
 * holding a "Pasta Dravik" folder, and a recording notifier that captures message boxes instead of
 * showing them. In every StartUpdater case the update flag ends false: on a start, on a missing
 * updater and on a refused folder.
 */
#include "client/core/UpdaterHandOver.h"
#include "BuildFolders.h"
#include "client/core/AppVersion.h"
#include "support/TestDoubles.h"
#include "support/process/CurrentDirectory.h"
#include "support/process/RecordingProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testing_support;
using namespace dravik;

namespace {

class UpdaterHandOverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir("Pasta Dravik"));
    }

    QTemporaryDir dir;
    RecordingNotifier notifier;
    // Declared after notifier, so it is built after it and destroyed before it, and it never
    // points at a notifier that is gone.
    rt::ScopedNotifier scopedNotifier {&notifier};
};

} // namespace

TEST(UpdaterCommandLine, FieldsOfTheHandOver)
{
    EXPECT_EQ(
        UpdaterCommandLine("/opt/dravik", 3, 0, 45),
        "1<@>Dravikactualiza<@>Dravik<@>/opt/dravik<@>3.0.0.45<@><@>Dravik.zip<#>Zobrint.zip");
    // No trailing separator, except for the root itself.
    EXPECT_EQ(UpdaterCommandLine("/opt/dravik/", 12, 7, 0).section("<@>", 3, 4),
              "/opt/dravik<@>12.7.0.0");
    EXPECT_EQ(UpdaterCommandLine("/", 3, 0, 45).section("<@>", 3, 3), "/");
    // The program's own numbers come from the project version.
    EXPECT_EQ(QStringLiteral("%1.%2.%3")
                  .arg(AppVersion::Major)
                  .arg(AppVersion::Minor)
                  .arg(AppVersion::Revision),
              QLatin1String(BuildFolders::kProjectVersion));
}

TEST_F(UpdaterHandOverTest, StartsTheUpdaterBesideTheProgramWithOneArgumentString)
{
    const QString folder = dir.filePath("Pasta Dravik");
    const RecordingProgram rastel(folder + "/Rastel");
    std::atomic<bool> updateAvailable {true};
    StartUpdater(updateAvailable, folder);
    // The flag is cleared on a successful start too, not only on failure.
    EXPECT_FALSE(updateAvailable);
    EXPECT_EQ(rastel.arguments(),
              QStringList {"1<@>Dravikactualiza<@>Dravik<@>" + folder + "<@>"
                           + QStringLiteral("%1.%2.0.%3")
                                 .arg(AppVersion::Major)
                                 .arg(AppVersion::Minor)
                                 .arg(AppVersion::Revision)
                           + "<@><@>Dravik.zip<#>Zobrint.zip"});
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(UpdaterHandOverTest, MissingUpdaterShowsItsMessageOnceAndClearsTheFlag)
{
    // A Rastel elsewhere (current directory) is never taken instead.
    const RecordingProgram elsewhere(dir.filePath("Rastel"));
    // Makes the temporary directory the working directory, where the decoy Rastel sits, so only a
    // lookup by the folder's path can pass.
    const CurrentDirectory cd(dir.path());
    const QString folder = dir.filePath("Pasta Dravik");
    std::atomic<bool> updateAvailable {true};
    StartUpdater(updateAvailable, folder);
    EXPECT_FALSE(updateAvailable);
    ASSERT_EQ(notifier.boxes.size(), 1);
    // The message names the full path that was tried, folder plus "/Rastel".
    EXPECT_EQ(notifier.boxes[0].text, "Unable To open this file: \n " + folder + "/Rastel");
    EXPECT_EQ(notifier.boxes[0].title, "Error Opening File");
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::OkOnly | rt::mb::Exclamation);
    EXPECT_FALSE(elsewhere.ran());
}

// A folder whose name holds the field separator cannot travel: the client says so and starts
// nothing.
TEST_F(UpdaterHandOverTest, AFolderWhoseNameCannotTravelIsRefusedWithAMessage)
{
    // The folder really exists and holds a Rastel, so the refusal can only come from its name.
    ASSERT_TRUE(QDir(dir.path()).mkdir("a<@>b"));
    const QString folder = dir.filePath("a<@>b");
    const RecordingProgram rastel(folder + "/Rastel");
    EXPECT_FALSE(CanHandOverFolder(folder));
    EXPECT_TRUE(CanHandOverFolder(dir.filePath("Pasta Dravik")));
    std::atomic<bool> updateAvailable {true};
    StartUpdater(updateAvailable, folder);
    EXPECT_FALSE(updateAvailable);
    EXPECT_FALSE(rastel.ran());
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_TRUE(notifier.boxes[0].text.startsWith("Não é possível actualizar o programa na pasta \""
                                                  + folder + "\""))
        << notifier.boxes[0].text.toStdString();
}
