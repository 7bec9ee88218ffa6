/*
 * Tests the replaceable runtime services: clock, random source, notifier and settings. Scoped
 * installers swap in test doubles and put the system services back when they leave scope, and
 * message boxes without a title get the program title. The settings test starts a child copy of
 * this test program under a temporary home, then checks the permissions of the file and folders
 * the child wrote and the values inside.
 */
#include "runtime/Services.h"
#include "runtime/ProgramName.h"
#include "support/TestChild.h"
#include "support/TestDoubles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace testing_support;

TEST(Services, DoublesReplaceAndRestoreTheDefaults)
{
    {
        FixedClock clock;
        // Once the sequence is used up its last value repeats, so the third call below also gives
        // 9.
        SequenceRandom random({7, 9});
        RecordingNotifier notifier;
        // This queued answer is what the next message box returns.
        notifier.answers.push_back(rt::mb::Yes);
        rt::ScopedClock c(&clock);
        rt::ScopedRandom r(&random);
        rt::ScopedNotifier n(&notifier);
        EXPECT_EQ(rt::clock().now(), QDateTime(QDate(2026, 12, 7), QTime(14, 30, 15)));
        EXPECT_EQ(rt::random().next32(), 7u);
        EXPECT_EQ(rt::random().next32(), 9u);
        EXPECT_EQ(rt::random().next32(), 9u);
        EXPECT_EQ(rt::notifier().messageBox("q", "t", rt::mb::YesNo | rt::mb::Question),
                  rt::mb::Yes);
        rt::notifier().logLine("line", 255);
        ASSERT_EQ(notifier.boxes.size(), 1);
        EXPECT_EQ(notifier.boxes[0].style, rt::mb::YesNo | rt::mb::Question);
        EXPECT_EQ(notifier.log, QStringList {"line"});
    }
    // Back to the system services.
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_GE(rt::clock().now(), before);
    const auto a = rt::random().next32();
    const auto b = rt::random().next32();
    const auto c = rt::random().next32();
    // Three equal values in a row would mean the double was still installed; the system source is
    // not expected to produce them.
    EXPECT_FALSE(a == b && b == c);
}

TEST(Services, MessageBoxWithoutTitleTakesTheProgramTitle)
{
    RecordingNotifier notifier;
    notifier.answers.push_back(rt::mb::Retry);
    rt::ScopedNotifier n(&notifier);
    EXPECT_EQ(rt::messageBox("a", rt::mb::RetryCancel | rt::mb::Critical), rt::mb::Retry);
    rt::messageBox("b");
    ASSERT_EQ(notifier.boxes.size(), 2);
    EXPECT_EQ(notifier.boxes[0].text, "a");
    EXPECT_EQ(notifier.boxes[0].title, rt::applicationTitle());
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::RetryCancel | rt::mb::Critical);
    EXPECT_EQ(notifier.boxes[1].style, rt::mb::OkOnly);
    EXPECT_FALSE(rt::applicationTitle().isEmpty());
}

// A value saved under the mask a session may give a program (000), in the settings file of a
// home of its own, as the program saves it.
TEST_CHILD(SettingsChild, SavesUnderAnOpenMask)
{
    ::umask(0);
    rt::settings().setValue(rt::programName(), "Database", "CompaniesDatabase", "zarovezadave");
}

// The settings file and the folders made for it are the user's alone whatever the mask, as the
// program's other files are; one an earlier run left open to others is closed, its values kept.
TEST(Services, TheSettingsFileIsTheUsersAloneWhateverTheMask)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "file of an earlier run" : "new file");
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString config = home.filePath("config");
        // With HOME and XDG_CONFIG_HOME pointed below the temporary directory, this is where the
        // child's settings file is expected.
        const QString folder = config + "/Dravik";
        const QString file = folder + "/Dravik.conf";
        if (earlier) {
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("[MachineName]\nName=posto\n");
            old.close();
            // Mode 0666 stands for a file an earlier run left writable by others; the child must
            // narrow it to 0600 and keep its key.
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", config);
        child.setProcessEnvironment(env);
        // The child reruns this executable with arguments that select only the child test, so its
        // umask(0) never touches this process.
        child.start(QCoreApplication::applicationFilePath(),
                    childArguments("SettingsChild.SavesUnderAnOpenMask"));
        ASSERT_TRUE(child.waitForFinished(60000));
        // On failure the child's output is printed to show why it did not exit cleanly.
        ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Folder modes are checked only when the child created the folders; in the earlier-run
        // case mkpath made them under this process's own mask.
        if (!earlier) {
            for (const QString &made : {config, folder}) {
                ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0700u) << made.toStdString();
            }
        }
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        EXPECT_TRUE(text.contains("CompaniesDatabase=zarovezadave")) << text.constData();
        EXPECT_EQ(text.contains("Name=posto"), earlier) << text.constData();
    }
}
