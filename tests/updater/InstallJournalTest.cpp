#include "platform/install/InstallJournal.h"
#include "UpdaterPaths.h"
#include "UpdaterTestSupport.h"
#include "platform/ipc/InstanceLock.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/zip/RawZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The program files of a folder with their contents: the install's own folders, the
// programs' log and lock, and folders left out.
QMap<QString, QByteArray> programFiles(const QString &root)
{
    QMap<QString, QByteArray> files = snapshot(root);
    files.removeIf([](const auto &file) {
        return file.key().startsWith(".rastel-") || file.key().endsWith(".log")
            || file.key().endsWith(".lock") || file.value() == "<pasta>";
    });
    return files;
}

QStringList leftovers(const QString &root)
{
    return QDir(root).entryList({".rastel-*"}, QDir::AllEntries | QDir::Hidden);
}

const QByteArray kOldProgram = "#!/bin/sh\necho antigo\n";
const QByteArray kNewProgram = "#!/bin/sh\necho novo\n";

// A folder with an old version, and the packages of a new one: a replaced program and file,
// a new file, and a file in a new sub-folder.
class InterruptedInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(downloads.isValid());
        ASSERT_TRUE(writeRawZip(download("Dravik.zip"),
                                {{"Dravik", kNewProgram},
                                 {"dados.txt", "novos"},
                                 {"novo.txt", "novo"},
                                 {"lib/extra.txt", "extra"}}));
        ASSERT_TRUE(writeRawZip(download("Zobrint.zip"), {{"zobrint", "#!/bin/sh\nexit 0\n"}}));
    }

    // A fresh program folder of the old version.
    void oldVersion(const QString &folder)
    {
        writeFile(QDir(folder).filePath("Dravik"), kOldProgram);
        QFile::setPermissions(QDir(folder).filePath("Dravik"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(QDir(folder).filePath("dados.txt"), "antigos");
        writeFile(QDir(folder).filePath("Config.xml"), "<Configura/>");
    }

    // Runs the install in a process of its own that kills itself after that step.
    bool installKilledAt(const QString &folder, int step)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromUtf8(UpdaterPaths::kInstallChild),
                    {folder, downloads.path(), QString::number(step), "Dravik.zip", "Zobrint.zip"});
        return child.waitForFinished(60000) && child.exitStatus() == QProcess::CrashExit;
    }

    QString download(const QString &name) const { return downloads.filePath(name); }

    QTemporaryDir downloads;
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
};

} // namespace

// Killed after each of its steps in turn, the install leaves a whole program, old or new, and
// the next start puts back the old version or, once the install was whole, keeps the new one.
TEST_F(InterruptedInstallTest, KilledAfterEachStepTheFolderKeepsAWholeProgram)
{
    QTemporaryDir newFolder;
    oldVersion(newFolder.path());
    QMap<QString, QByteArray> newVersion;
    {
        // The folder as a whole install leaves it.
        QProcess child;
        child.start(QString::fromUtf8(UpdaterPaths::kInstallChild),
                    {newFolder.path(), downloads.path(), "-1", "Dravik.zip", "Zobrint.zip"});
        ASSERT_TRUE(child.waitForFinished(60000));
        newVersion = programFiles(newFolder.path());
        ASSERT_EQ(newVersion.value("Dravik"), kNewProgram);
        ASSERT_EQ(newVersion.value("lib/extra.txt"), "extra");
    }
    // The journal (0), five renames (1 to 5) and the install marked whole (6).
    constexpr int kFiles = 5;
    for (int step = 0; step <= kFiles + 1; ++step) {
        SCOPED_TRACE(step);
        QTemporaryDir folder;
        oldVersion(folder.path());
        const QMap<QString, QByteArray> before = programFiles(folder.path());
        ASSERT_TRUE(installKilledAt(folder.path(), step));

        // Whatever the moment, the program's name holds a whole program.
        const QByteArray program = readFile(folder.filePath("Dravik"));
        EXPECT_TRUE(program == kOldProgram || program == kNewProgram) << program.constData();
        EXPECT_TRUE(QFileInfo(folder.filePath("Dravik")).isExecutable());
        EXPECT_FALSE(leftovers(folder.path()).isEmpty());

        const QStringList said = platform::InstallJournal::recoverAtStart(folder.path());
        ASSERT_EQ(said.size(), 1);
        if (step <= kFiles) {
            EXPECT_EQ(programFiles(folder.path()), before);
            EXPECT_TRUE(said[0].contains("foi desfeita")) << said[0].toStdString();
        } else {
            EXPECT_EQ(programFiles(folder.path()), newVersion);
            EXPECT_TRUE(said[0].startsWith("Foi concluída")) << said[0].toStdString();
        }
        EXPECT_TRUE(leftovers(folder.path()).isEmpty())
            << leftovers(folder.path()).join(' ').toStdString();
        EXPECT_FALSE(QDir(folder.filePath("lib")).exists() && step <= kFiles);
        // A second start finds nothing left to do.
        EXPECT_TRUE(platform::InstallJournal::recoverAtStart(folder.path()).isEmpty());
    }
}

// The updater's own start puts things right before it reads its arguments.
TEST_F(InterruptedInstallTest, RastelsNextStartUndoesTheInterruptedInstall)
{
    QTemporaryDir folder;
    oldVersion(folder.path());
    const QMap<QString, QByteArray> before = programFiles(folder.path());
    ASSERT_TRUE(QFile::copy(QDir(UpdaterPaths::kProgramFolder).filePath("Rastel"),
                            folder.filePath("Rastel")));
    ASSERT_TRUE(installKilledAt(folder.path(), 3));
    EXPECT_NE(programFiles(folder.path()), before);

    QProcess rastel;
    rastel.start(folder.filePath("Rastel"), {"uma linha que não serve"});
    ASSERT_TRUE(rastel.waitForFinished(30000));
    QMap<QString, QByteArray> after = programFiles(folder.path());
    after.remove("Rastel");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(leftovers(folder.path()).isEmpty());
    EXPECT_TRUE(
        QString::fromUtf8(readFile(folder.filePath("Rastel.log"))).contains("foi desfeita"));
}

// While an updater holds the folder, a start leaves its install alone.
TEST_F(InterruptedInstallTest, ARunningUpdatersInstallIsLeftAlone)
{
    QTemporaryDir folder;
    oldVersion(folder.path());
    ASSERT_TRUE(installKilledAt(folder.path(), 2));
    const QMap<QString, QByteArray> cut = programFiles(folder.path());
    {
        platform::InstanceLock updater("Rastel", folder.path());
        ASSERT_TRUE(updater.tryLock());
        EXPECT_TRUE(platform::InstallJournal::recoverAtStart(folder.path()).isEmpty());
        EXPECT_EQ(programFiles(folder.path()), cut);
        EXPECT_FALSE(leftovers(folder.path()).isEmpty());
    }
    EXPECT_EQ(platform::InstallJournal::recoverAtStart(folder.path()).size(), 1);
}

// A journal that names paths outside the folder is no journal: nothing outside is touched.
TEST_F(InterruptedInstallTest, AJournalThatLeavesTheFolderIsIgnored)
{
    QTemporaryDir root;
    const QString folder = root.filePath("programa");
    ASSERT_TRUE(QDir().mkpath(folder + "/.rastel-anterior-x"));
    ASSERT_TRUE(QDir().mkpath(folder + "/.rastel-novo-x"));
    writeFile(root.filePath("fora.txt"), "fora");
    writeFile(folder + "/.rastel-anterior-x/diario",
              "rastel-diario 1\nnovo .rastel-novo-x\nficheiro 0 ..%2Ffora.txt\nfim\n");
    platform::InstallJournal::recoverAtStart(folder);
    EXPECT_EQ(readFile(root.filePath("fora.txt")), "fora");
    EXPECT_TRUE(leftovers(folder).isEmpty());
}
