// The built program's start-up, run as a process of its own in a site folder of its own: what
// a site sees when its disk is full, its settings file is open to others, its close channel's
// old name is taken, or a run was killed.
#include "BuildFolders.h"

#include "platform/ipc/CloseChannel.h"
#include "platform/ipc/FolderHash.h"
#include "platform/ipc/WorkFolder.h"
#include "support/files/TestFiles.h"
#include "support/process/ScopedVariable.h"
#include "support/process/SmallFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

const QString kCaption = QStringLiteral("Dravikactualiza");
const QString kNoRoom = QStringLiteral("Não há espaço livre na pasta do programa");
const QString kRoomAgain = QStringLiteral("Há de novo espaço livre na pasta do programa");
const QByteArray kConfig = "<Configura><tipocliente>0</tipocliente><tempoverificacao>180"
                           "</tempoverificacao><server/><login/><password/></Configura>";

// Polls for a condition, letting the started programs' output in meanwhile; the bound only
// keeps a broken build from hanging.
bool eventually(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

class RealStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.isValid());
        const QString built = QString::fromUtf8(BuildFolders::kProgramDir) + "/Dravik";
        ASSERT_TRUE(QFile::copy(built, file("Dravik"))) << built.toStdString();
        ASSERT_TRUE(QFile::setPermissions(file("Dravik"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        writePrivate("Dravik.ini", "FtpHost=127.0.0.1:1\nFtpUser=u\nFtpPassword=p\nChaveCifra=k\n");
    }

    QString folder() const { return site.path(); }
    QString file(const QString &name) const { return site.filePath(name); }
    void writePrivate(const QString &name, const QByteArray &bytes)
    {
        writeFile(file(name), bytes);
        QFile::setPermissions(file(name), QFile::ReadOwner | QFile::WriteOwner);
    }

    static QProcessEnvironment offscreen()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // A start that waits for room tries again at once rather than after seconds.
        env.insert("DRAVIK_TEST_ROOM_RETRY_MS", "100");
        // A message box that opens is said on standard error.
        env.insert("DRAVIK_TEST_SAY_MESSAGES", "1");
        return env;
    }

    // Started as a session starts it: offscreen, under the sites' mask 022.
    bool start(QProcess &program)
    {
        program.setProcessEnvironment(offscreen());
        program.setChildProcessModifier([] {
            ::umask(022);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        program.start(file("Dravik"), {});
        return program.waitForStarted(20000);
    }

    // Started on a small file system of its own over the site folder, which a filler file has
    // filled up.
    bool startOnAFullDisk(QProcess &program, QString *why)
    {
        program.setProcessEnvironment(offscreen());
        return SmallFileSystem::start(program, folder(), 64, "filler", file("Dravik"), {}, why);
    }

    // What the program wrote to standard error, read until the text stands there count times
    // (false when it ends or the bound passes first).
    bool saidOnStderr(QProcess &program, const QString &text, int count = 1)
    {
        return eventually([&] {
                   m_stderr += QString::fromLocal8Bit(program.readAllStandardError());
                   return m_stderr.count(text) >= count || program.state() == QProcess::NotRunning;
               })
            && m_stderr.count(text) >= count;
    }
    QString stderrText() const { return m_stderr; }
    void forgetStderr() { m_stderr.clear(); }

    bool listening() const
    {
        QLocalSocket probe;
        probe.connectToServer(platform::CloseChannel::serverName(kCaption, folder()));
        const bool up = probe.waitForConnected(1000);
        probe.abort();
        return up;
    }

    // The close message ends it at once and cleanly.
    void endsOnTheCloseMessage(QProcess &program)
    {
        ASSERT_TRUE(platform::CloseChannel::postClose(kCaption, folder()));
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << stderrText().toStdString();
    }

    // A folder name that holds a placeholder: every message that names the folder keeps it whole.
    QTemporaryDir site {QDir::tempPath() + QStringLiteral("/dravik-%3-XXXXXX")};
    QTemporaryDir runtime; // the session's runtime folder, this test's alone
    ScopedVariable runtimeVariable {"XDG_RUNTIME_DIR", runtime.path()};
    QProcess process;

private:
    QString m_stderr;
};

// A site whose disk filled up is restarted: the start says why on standard error (and in the
// log), keeps its close channel listening, and goes on by itself once there is room again,
// however far it had got (the lock file, then the configuration file, which it neither empties
// nor leaves empty).
TEST_F(RealStart, AStartOnAFullDiskWaitsListeningAndGoesOnWhenRoomReturns)
{
    QString why;
    if (!SmallFileSystem::available(&why))
        GTEST_SKIP() << why.toStdString();
    const QByteArray operators = "<Configura><tipocliente>0</tipocliente><tempoverificacao>77"
                                 "</tempoverificacao><server/><login>operador</login>"
                                 "<password/></Configura>";
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "a later start" : "a first start");
        QFile::remove(file("Config.xml"));
        if (existed)
            writePrivate("Config.xml", operators);
        forgetStderr();
        QProcess program;
        ASSERT_TRUE(startOnAFullDisk(program, &why)) << why.toStdString();
        const auto outside = [&](const QString &name) {
            return SmallFileSystem::seenFromOutside(program, file(name));
        };

        ASSERT_TRUE(saidOnStderr(program, kNoRoom)) << stderrText().toStdString();
        EXPECT_TRUE(stderrText().contains(file("Dravik.lock"))) << stderrText().toStdString();
        ASSERT_TRUE(eventually([&] { return listening(); }));
        EXPECT_FALSE(QFileInfo::exists(outside("Dravik.lock")));

        // Room for the lock file alone: the start waits again at the configuration file.
        QFile filler(outside("filler"));
        ASSERT_TRUE(filler.resize(filler.size() - 4096));
        ASSERT_TRUE(saidOnStderr(program, kNoRoom, 2)) << stderrText().toStdString();
        EXPECT_EQ(stderrText().count(kRoomAgain), 1);
        EXPECT_TRUE(stderrText().contains(file("Config.xml"))) << stderrText().toStdString();
        EXPECT_TRUE(QFileInfo::exists(outside("Dravik.lock")));
        if (existed)
            EXPECT_EQ(readFile(outside("Config.xml")), operators);
        else
            EXPECT_FALSE(QFileInfo::exists(outside("Config.xml"))) << "no empty file there";
        EXPECT_TRUE(listening());
        EXPECT_EQ(program.state(), QProcess::Running);

        // Room again: the start goes on by itself.
        ASSERT_TRUE(QFile::remove(outside("filler")));
        ASSERT_TRUE(saidOnStderr(program, kRoomAgain, 2)) << stderrText().toStdString();
        ASSERT_TRUE(
            eventually([&] { return readFile(outside("Config.xml")).contains("<smtpto"); }));
        const QByteArray config = readFile(outside("Config.xml"));
        EXPECT_EQ(config.contains("<tempoverificacao>77<"), existed) << config.toStdString();
        EXPECT_EQ(config.contains("<login>operador<"), existed) << config.toStdString();
        EXPECT_EQ(fileMode(outside("Config.xml")), 0600);
        EXPECT_FALSE(QFileInfo::exists(outside("Config.xml.bad")));
        ASSERT_NO_FATAL_FAILURE(endsOnTheCloseMessage(program));
    }
}

// While it waits for room, the updater's close message and the system's end both end it.
TEST_F(RealStart, AStartThatWaitsForRoomEndsOnRequest)
{
    QString why;
    if (!SmallFileSystem::available(&why))
        GTEST_SKIP() << why.toStdString();
    for (const int how : {0, SIGTERM}) {
        SCOPED_TRACE(how);
        QProcess program;
        ASSERT_TRUE(startOnAFullDisk(program, &why)) << why.toStdString();
        forgetStderr();
        ASSERT_TRUE(saidOnStderr(program, kNoRoom));
        ASSERT_TRUE(eventually([&] { return listening(); }));
        if (how == 0) {
            ASSERT_NO_FATAL_FAILURE(endsOnTheCloseMessage(program));
        } else {
            ::kill(pid_t(program.processId()), how);
            ASSERT_TRUE(program.waitForFinished(60000));
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
        }
    }
}

// A site's program is killed (a crash, a power cut) and its disk is full when it starts again:
// the lock file the killed copy left cannot be taken over without room for a file beside it.
// That is no second copy: the start waits for room as any other, listening and ending on
// request, with no message box, and goes on by itself once there is room.
TEST_F(RealStart, TheLockOfAKilledCopyOnAFullDiskIsAWaitForRoom)
{
    QString why;
    if (!SmallFileSystem::available(&why))
        GTEST_SKIP() << why.toStdString();
    writePrivate("Config.xml", kConfig);
    const QString second = QStringLiteral("Não Pode  Iniciar Duas Instâncias");
    for (const int end : {0, SIGTERM}) {
        SCOPED_TRACE(end);
        QProcess killed;
        ASSERT_TRUE(start(killed));
        ASSERT_TRUE(eventually([&] { return listening(); }));
        const qint64 killedPid = killed.processId();
        ::kill(pid_t(killedPid), SIGKILL);
        ASSERT_TRUE(killed.waitForFinished(20000));
        ASSERT_TRUE(QFileInfo::exists(file("Dravik.lock")));
        const QByteArray stale = readFile(file("Dravik.lock"));

        forgetStderr();
        QProcess program;
        ASSERT_TRUE(startOnAFullDisk(program, &why)) << why.toStdString();
        ASSERT_TRUE(saidOnStderr(program, kNoRoom)) << stderrText().toStdString();
        EXPECT_TRUE(stderrText().contains(QStringLiteral("processo %1").arg(killedPid)))
            << stderrText().toStdString();
        EXPECT_FALSE(stderrText().contains(second)) << stderrText().toStdString();
        EXPECT_FALSE(stderrText().contains("mensagem aberta")) << stderrText().toStdString();
        ASSERT_TRUE(eventually([&] { return listening(); }));
        const auto outside = [&](const QString &name) {
            return SmallFileSystem::seenFromOutside(program, file(name));
        };
        EXPECT_EQ(readFile(outside("Dravik.lock")), stale);

        if (end == SIGTERM) {
            ::kill(pid_t(program.processId()), SIGTERM);
            ASSERT_TRUE(program.waitForFinished(60000));
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0) << stderrText().toStdString();
            continue;
        }
        // Room again: the lock is taken over and the start goes on.
        ASSERT_TRUE(QFile::remove(outside("filler")));
        ASSERT_TRUE(saidOnStderr(program, kRoomAgain)) << stderrText().toStdString();
        ASSERT_TRUE(eventually([&] {
            return readFile(outside("Dravik.lock"))
                .startsWith(QByteArray::number(program.processId()) + '\n');
        })) << readFile(outside("Dravik.lock")).toStdString();
        ASSERT_TRUE(
            eventually([&] { return readFile(outside("Config.xml")).contains("<smtpto"); }));
        ASSERT_NO_FATAL_FAILURE(endsOnTheCloseMessage(program));
    }
}

// "Dravik.ini" holds the FTP password and the network key: a file others may read stops the
// start with a message that names it and the fix, and nothing else is touched.
TEST_F(RealStart, ASiteSettingsFileOthersMayReadIsRefused)
{
    writePrivate("Config.xml", kConfig);
    ASSERT_TRUE(QFile::setPermissions(file("Dravik.ini"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                          | QFile::ReadOther));
    ASSERT_TRUE(start(process));
    ASSERT_TRUE(saidOnStderr(process, "chmod 600")) << stderrText().toStdString();
    EXPECT_TRUE(stderrText().contains("O ficheiro de definições do posto \"" + file("Dravik.ini")
                                      + "\" pode ser lido por outros utilizadores"))
        << stderrText().toStdString();
    EXPECT_EQ(readFile(file("Config.xml")), kConfig);
    ASSERT_NO_FATAL_FAILURE(endsOnTheCloseMessage(process));
}

// Under the sites' mask 022, the configuration file a first start makes is its owner's alone.
TEST_F(RealStart, TheConfigurationFileAStartMakesIsTheOwnersAlone)
{
    ASSERT_TRUE(start(process));
    ASSERT_TRUE(eventually([&] { return readFile(file("Config.xml")).contains("<smtpto"); }));
    EXPECT_EQ(fileMode(file("Config.xml")), 0600);
    ASSERT_TRUE(eventually([&] { return listening(); }));
    ASSERT_NO_FATAL_FAILURE(endsOnTheCloseMessage(process));
}

// The close channel's socket once had a name in the shared temporary folder, where anyone
// may create it first. Whatever stands there now, and whoever holds the user's own folder's
// name, the close message still reaches the program.
TEST_F(RealStart, NamesTakenInTheSharedTemporaryFolderBlockNoCloseMessage)
{
    writePrivate("Config.xml", kConfig);
    QTemporaryDir shared; // as /tmp is: anyone may create names, each keeps their own
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const ScopedVariable tmpdir("TMPDIR", shared.path());
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const QString oldName = shared.filePath(QStringLiteral("dravik-%1-%2")
                                                .arg(::getuid())
                                                .arg(platform::folderHash(kCaption, folder())));
    const QString ownName = shared.filePath(QStringLiteral("dravik-%1").arg(::getuid()));
    const bool asRoot = ::getuid() == 0;

    QProcess squatter; // another user's program listening where the socket used to be
    const struct
    {
        const char *why;
        std::function<bool()> take;
        bool needsRoot;
    } cases[] = {
        {"a folder where the socket used to be",
         [&] { return QDir().mkdir(oldName) && QDir().mkdir(oldName + "/dentro"); }, false},
        {"another user's program listening there",
         [&] {
             squatter.start("setpriv",
                            {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
                             "-c",
                             "import socket, sys, time\n"
                             "s = socket.socket(socket.AF_UNIX)\n"
                             "s.bind(sys.argv[1]); s.listen()\n"
                             "print('up', flush=True); time.sleep(600)\n",
                             oldName});
             return squatter.waitForReadyRead(20000);
         },
         true},
        {"the user's own folder's name, taken by someone who lets anyone in",
         [&] {
             return QDir().mkdir(ownName)
                 && ::chmod(QFile::encodeName(ownName).constData(), 0777) == 0
                 && (!asRoot || ::chown(QFile::encodeName(ownName).constData(), 65534, 65534) == 0);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.needsRoot && !asRoot)
            continue; // only root can act as another user here
        for (const QString &name :
             QDir(shared.path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            QDir(shared.filePath(name)).removeRecursively();
            QFile::remove(shared.filePath(name));
        }
        ASSERT_TRUE(c.take()) << squatter.readAllStandardError().toStdString();
        QProcess program;
        ASSERT_TRUE(start(program));
        ASSERT_TRUE(eventually([&] { return listening(); })) << stderrText().toStdString();
        ASSERT_NO_FATAL_FAILURE(endsOnTheCloseMessage(program));
        if (squatter.state() != QProcess::NotRunning) {
            squatter.kill();
            squatter.waitForFinished();
        }
    }
}

// A run killed outright leaves its work folder behind, with whatever it held; the next start
// removes it, and keeps the folder of a run that still lives.
TEST_F(RealStart, TheNextStartRemovesTheWorkFolderOfAKilledRun)
{
    writePrivate("Config.xml", kConfig);
    QTemporaryDir temporary;
    const ScopedVariable tmpdir("TMPDIR", temporary.path());
    const auto workFolders = [&] {
        return QDir(temporary.path())
            .entryList({platform::WorkFolder::namePrefix("Dravik", folder()) + "*"}, QDir::Dirs);
    };

    ASSERT_TRUE(start(process));
    ASSERT_TRUE(eventually([&] { return listening() && workFolders().size() == 1; }));
    const QString killed = temporary.filePath(workFolders().first());
    ::kill(pid_t(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(20000));
    writeFile(killed + "/pacote-abc123/anexo.pdf", "documento em claro");
    const platform::WorkFolder living("Dravik", folder(), temporary.path());
    ASSERT_TRUE(living.isValid());

    QProcess next;
    ASSERT_TRUE(start(next));
    ASSERT_TRUE(eventually([&] {
        return listening() && workFolders().size() == 2
            && !workFolders().contains(QFileInfo(killed).fileName());
    })) << workFolders().join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo(living.path()).isDir());
    ASSERT_NO_FATAL_FAILURE(endsOnTheCloseMessage(next));
    EXPECT_EQ(workFolders(), QStringList {QFileInfo(living.path()).fileName()});
}

} // namespace
