#include "GuiFixture.h"
#include "ProgramFolder.h"

#include "client/core/Scheduler.h"
#include "client/gui/DravikProgram.h"
#include "client/gui/frmConfigura.h"
#include "client/transfer/TransferPackage.h"
#include "platform/install/InstallJournal.h"
#include "platform/ipc/CloseChannel.h"
#include "support/TestChild.h"
#include "support/process/SmallFileSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSemaphore>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace util;

using namespace testing_support;
using namespace dravik;

namespace {

// The program in a test folder of its own, started in process with fake parts.
struct InProcessProgram
{
    explicit InProcessProgram(SiteFolder &site)
    {
        auto fakeTray = std::make_unique<FakeTrayIcon>();
        tray = fakeTray.get();
        program = std::make_unique<DravikProgram>(fakeCycles(cycle), std::make_unique<FakeDialer>(),
                                                  std::move(fakeTray));
        program->setExitRoutine([this](int code) { exitCode = code; });
        programFile = site.file(QStringLiteral("Dravik"));
    }

    FakeCycle cycle;
    FakeTrayIcon *tray = nullptr;
    std::unique_ptr<DravikProgram> program;
    QString programFile;
    int exitCode = -1; // the program asked the event loop to end with this code
};

// A "Config.xml" with a cycle every second.
void oneSecondInterval(SiteFolder &site)
{
    writeFile(site.file(QStringLiteral("Config.xml")),
              "<Configura><tipocliente>0</tipocliente><tempoverificacao>1</tempoverificacao>"
              "<server/><login/><password/></Configura>");
}

// A "Config.xml" as a later start finds it, with a cycle every three minutes. As the program
// keeps it: one that others may read is made private, and the log says so.
void laterStartSettings(SiteFolder &site)
{
    writeFile(site.file(QStringLiteral("Config.xml")),
              "<Configura><tipocliente>0</tipocliente><tempoverificacao>180</tempoverificacao>"
              "<server/><login/><password/></Configura>");
    QFile::setPermissions(site.file(QStringLiteral("Config.xml")),
                          QFile::ReadOwner | QFile::WriteOwner);
}

// Starts the program with a one-second interval and runs its first cycle, whose document
// is finished only once the program asks the cycle to stop.
void startWithADocumentInHand(SiteFolder &site, InProcessProgram &p)
{
    oneSecondInterval(site);
    p.cycle.finishOnStop = true;
    ASSERT_EQ(p.program->start(p.programFile, {}), MainMod::Started::Running);
    p.program->window()->scheduler().tick();
    ASSERT_TRUE(p.cycle.entered.tryAcquire(1, 10000));
}

} // namespace

// A first start creates "Config.xml" and opens the configuration window; the close message to
// "Dravikactualiza" removes the icon and ends the program.
TEST(DravikProgramTest, FirstStartThenTheCloseMessageEnds)
{
    SiteFolder site;
    InProcessProgram p(site);
    ASSERT_EQ(p.program->start(p.programFile, {}), MainMod::Started::Running);
    ASSERT_NE(p.program->window(), nullptr);
    EXPECT_TRUE(QFile::exists(site.file(QStringLiteral("Config.xml"))));
    // The configuration window opens without waiting; the main window stays hidden.
    EXPECT_FALSE(p.program->window()->isVisible());
    const auto *config = p.program->window()->findChild<frmConfigura *>();
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->isVisible());
    EXPECT_FALSE(config->isModal());
    EXPECT_TRUE(p.tray->shown());
    EXPECT_EQ(globals().FtpHost, QStringLiteral("ftp.posto.test"));

    ASSERT_TRUE(platform::CloseChannel::postClose(QStringLiteral("Dravikactualiza"), site.path()));
    ASSERT_TRUE(waitFor([&] { return !globals().GlobalEDiv; }));
    EXPECT_FALSE(p.tray->shown());
    EXPECT_EQ(globals().GlobalCSql, nullptr);
    EXPECT_EQ(p.exitCode, 0);
}

// The close message during a cycle: the cycle is told to stop, finishes its document, and
// only then do the program-wide objects go.
TEST(DravikProgramTest, TheCloseMessageLetsTheCurrentDocumentFinish)
{
    SiteFolder site;
    InProcessProgram p(site);
    ASSERT_NO_FATAL_FAILURE(startWithADocumentInHand(site, p));

    ASSERT_TRUE(platform::CloseChannel::postClose(QStringLiteral("Dravikactualiza"), site.path()));
    ASSERT_TRUE(waitFor([&] { return !globals().GlobalEDiv; }));
    EXPECT_TRUE(p.cycle.objectsAtFinish);
    EXPECT_EQ(p.cycle.receives, 1); // the cycle frame ran to its end
    EXPECT_FALSE(p.tray->shown());
}

// The same for a close of the main window by code: the end procedure stops the cycle and
// lets it finish before the program-wide objects go.
TEST(DravikProgramTest, ACloseByCodeLetsTheCurrentDocumentFinish)
{
    SiteFolder site;
    InProcessProgram p(site);
    ASSERT_NO_FATAL_FAILURE(startWithADocumentInHand(site, p));

    p.program->window()->close();
    ASSERT_TRUE(waitFor([&] { return !globals().GlobalEDiv; }));
    EXPECT_TRUE(p.cycle.objectsAtFinish);
    EXPECT_EQ(p.cycle.receives, 1);
    EXPECT_FALSE(p.tray->shown());
}

// The end waits for the document in hand without holding the window: it goes on serving
// its events meanwhile.
TEST(DravikProgramTest, TheEndWaitsForTheCycleWithoutHoldingTheWindow)
{
    SiteFolder site;
    InProcessProgram p(site);
    oneSecondInterval(site);
    p.cycle.holdSend = true;
    ASSERT_EQ(p.program->start(p.programFile, {}), MainMod::Started::Running);
    p.program->window()->scheduler().tick();
    ASSERT_TRUE(p.cycle.entered.tryAcquire(1, 10000));
    // Once the end has asked the cycle to stop, a timer of the window lets the cycle finish.
    // Should the window hold while it waits, the timer never fires and the watchdog lets the
    // cycle go instead.
    QSemaphore served;
    std::atomic<bool> watchdogReleased {false};
    std::thread watchdog([&] {
        watchdogReleased = !served.tryAcquire(1, 20000);
        p.cycle.release.release();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto *stop = p.cycle.stop.load();
        if (stop && stop->load()) {
            poll.stop();
            served.release();
        }
    });
    poll.start(5);

    ASSERT_TRUE(platform::CloseChannel::postClose(QStringLiteral("Dravikactualiza"), site.path()));
    ASSERT_TRUE(waitFor([&] { return !globals().GlobalEDiv; }, 30000));
    watchdog.join();
    EXPECT_FALSE(watchdogReleased) << "the window waited for the cycle";
    EXPECT_EQ(p.exitCode, 0);
}

// A cycle that does not finish in its time (a long transfer) is left behind, but nothing the
// program made outside itself is: the lock file, the close channel's socket and the work
// folder with the package in hand all go.
TEST(DravikProgramTest, ACycleThatDoesNotFinishInTimeLeavesNoFilesBehind)
{
    SiteFolder site;
    InProcessProgram p(site);
    oneSecondInterval(site);
    bool left = false;
    p.program->setEndWait(std::chrono::milliseconds(200));
    p.program->setLeaveRoutine([&] { left = true; });
    std::unique_ptr<TransferPackage> inHand;
    p.cycle.duringSend = [&] {
        inHand = std::make_unique<TransferPackage>("E0012R0034T0101N000000000001.plw");
    };
    p.cycle.holdSend = true;
    ASSERT_EQ(p.program->start(p.programFile, {}), MainMod::Started::Running);
    const QString work = p.program->workFolder();
    ASSERT_FALSE(work.isEmpty());
    p.program->window()->scheduler().tick();
    ASSERT_TRUE(p.cycle.entered.tryAcquire(1, 10000));
    ASSERT_TRUE(inHand->PackagePath().startsWith(work + "/"));
    EXPECT_TRUE(QFile::exists(site.file(QStringLiteral("Dravik.lock"))));

    ASSERT_TRUE(platform::CloseChannel::postClose(QStringLiteral("Dravikactualiza"), site.path()));
    ASSERT_TRUE(waitFor([&] { return left; }));
    EXPECT_FALSE(QFile::exists(site.file(QStringLiteral("Dravik.lock"))));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(platform::CloseChannel::postClose(QStringLiteral("Dravikactualiza"), site.path()));

    // The test's own process goes on: the cycle is let go.
    p.cycle.release.release();
    ASSERT_TRUE(waitFor([&] { return !p.program->window()->workerBusy(); }));
}

// A later start keeps the window hidden in the notification area.
TEST(DravikProgramTest, LaterStartStaysHidden)
{
    SiteFolder site;
    laterStartSettings(site);
    InProcessProgram p(site);
    ASSERT_EQ(p.program->start(p.programFile, {}), MainMod::Started::Running);
    EXPECT_FALSE(p.program->window()->isVisible());
    EXPECT_TRUE(p.tray->shown());
    EXPECT_TRUE(p.program->window()->rtfLog->toPlainText().isEmpty());
}

// An update cut short in the folder is undone before the start, which runs before any window:
// what the recovery did is in the log once the window is up, as well as on standard error.
TEST(DravikProgramTest, ARecoveredInstallIsSaidInTheLog)
{
    SiteFolder site;
    laterStartSettings(site);
    // The install was killed after it replaced the program, before it was whole.
    writeFile(site.file(QStringLiteral("extra.txt")), "antigo");
    const QString staging = site.file(QStringLiteral(".rastel-novo-teste"));
    const QString backup = site.file(QStringLiteral(".rastel-anterior-teste"));
    ASSERT_TRUE(QDir().mkpath(staging) && QDir().mkpath(backup));
    writeFile(staging + QStringLiteral("/extra.txt"), "novo");
    {
        platform::InstallJournal journal(site.path(), staging, backup);
        const platform::InstallJournal::Entry entry {QStringLiteral("extra.txt"), true};
        QString why;
        ASSERT_TRUE(journal.begin({}, {entry}, &why)) << why.toStdString();
        ASSERT_TRUE(journal.replace(entry, &why)) << why.toStdString();
    }
    ASSERT_EQ(readFile(site.file(QStringLiteral("extra.txt"))), "novo");

    InProcessProgram p(site);
    ASSERT_EQ(p.program->start(p.programFile, {}), MainMod::Started::Running);
    EXPECT_EQ(readFile(site.file(QStringLiteral("extra.txt"))), "antigo");
    const QString log = p.program->window()->rtfLog->toPlainText();
    EXPECT_TRUE(log.startsWith(QStringLiteral("A instalação interrompida em ")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("foi desfeita: a versão anterior foi reposta "
                                            "(1 ficheiro reposto).")))
        << log.toStdString();
}

namespace {

const char *const kFullSiteVariable = "DRAVIK_TEST_FULL_SITE";

} // namespace

// Runs on a full file system over the site folder: the program starts and waits for room. Once
// its icon shows (or after a bound, should it never), the filler goes and the start goes on; what
// the icon showed meanwhile and after is said on standard output.
TEST_CHILD(FullDiskChild, StartsInThisProcess)
{
    const QString folder = qEnvironmentVariable(kFullSiteVariable);
    ASSERT_FALSE(folder.isEmpty());
    SiteFolder state;
    auto fakeTray = std::make_unique<FakeTrayIcon>();
    FakeTrayIcon *const tray = fakeTray.get();
    FakeCycle cycle;
    DravikProgram program(fakeCycles(cycle), std::make_unique<FakeDialer>(), std::move(fakeTray));
    program.setExitRoutine([](int) {});
    QString waitingTip;
    QStringList waitingBalloons;
    QElapsedTimer bound; // only keeps a broken build from waiting for ever
    bound.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (tray->shown() && waitingTip.isEmpty()) {
            waitingTip = tray->lastTip;
            waitingBalloons = tray->balloons;
        }
        if (!waitingTip.isEmpty() || bound.elapsed() > 20000) {
            poll.stop();
            QFile::remove(folder + QStringLiteral("/filler"));
        }
    });
    poll.start(20);
    ASSERT_EQ(program.start(folder + QStringLiteral("/Dravik"), {}), MainMod::Started::Running);
    QTextStream out(stdout);
    out << "WAITING=" << waitingTip << '\n';
    for (const QString &balloon : waitingBalloons)
        out << "BALLOON=" << QString(balloon).replace('\n', ' ') << '\n';
    out << "RUNNING=" << (tray->shown() ? tray->lastTip : QString()) << '\n';
    out << "BALLOON_SHOWN=" << tray->balloonShown << '\n';
}

// Started on a full disk, the program shows no window, but its icon in the notification area
// says why it waits, in its tip and a balloon; once running, the icon is the program's own and
// the balloon is gone.
TEST(DravikProgramTest, AStartOnAFullDiskShowsWhyInTheNotificationArea)
{
    SiteFolder site;
    writeFile(site.file(QStringLiteral("Config.xml")),
              "<Configura><tipocliente>0</tipocliente><tempoverificacao>180</tempoverificacao>"
              "<server/><login/><password/></Configura>");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFullSiteVariable, site.dir.path());
    env.insert("DRAVIK_TEST_ROOM_RETRY_MS", "100");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    QString why;
    if (!SmallFileSystem::start(child, site.dir.path(), 64, "filler",
                                QCoreApplication::applicationFilePath(),
                                childArguments("FullDiskChild.StartsInThisProcess"), &why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    const auto value = [&](const QString &key) {
        QStringList values;
        for (const QString &line : said.split('\n')) {
            if (line.startsWith(key + u'='))
                values << line.mid(key.size() + 1);
        }
        return values;
    };
    const QString folder = site.path();
    EXPECT_EQ(value("WAITING"),
              QStringList {QStringLiteral("Dravik: não há espaço livre na pasta do programa "
                                          "\"%1\"; o início espera até haver espaço.")
                               .arg(folder)})
        << said.toStdString() << child.readAllStandardError().toStdString();
    const QStringList balloons = value("BALLOON");
    ASSERT_EQ(balloons.size(), 1) << said.toStdString();
    EXPECT_TRUE(balloons.first().startsWith(
        QStringLiteral("Dravik|Não foi possível criar o ficheiro de bloqueio \"%1Dravik.lock\"")
            .arg(folder)))
        << balloons.first().toStdString();
    EXPECT_TRUE(balloons.first().contains(
        QStringLiteral("Não há espaço livre na pasta do programa \"%1\"").arg(folder)))
        << balloons.first().toStdString();
    EXPECT_EQ(value("RUNNING"), QStringList {QStringLiteral("Dravik")});
    EXPECT_EQ(value("BALLOON_SHOWN"), QStringList {QStringLiteral("0")});
}

namespace {

// The built program copied into a site folder of its own, with its site settings.
class RealProgram : public SiteFolder
{
public:
    RealProgram()
    {
        const QString built = QString::fromUtf8(ProgramFolder::kPath);
        QFile::copy(built + QStringLiteral("/Dravik"), file(QStringLiteral("Dravik")));
        QFile::setPermissions(file(QStringLiteral("Dravik")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeSiteSettings("FtpHost=127.0.0.1:1\nFtpUser=u\nFtpPassword=p\nChaveCifra=k\n");
        writeFile(file(QStringLiteral("Config.xml")),
                  "<Configura><tipocliente>0</tipocliente><tempoverificacao>1</tempoverificacao>"
                  "<server/><login/><password/></Configura>");
    }
    ~RealProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DRAVIK_TEST_SAY_MESSAGES"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProgram(file(QStringLiteral("Dravik")));
        process.start();
        if (!process.waitForStarted())
            return false;
        // Running once its close channel listens.
        const QString name =
            platform::CloseChannel::serverName(QStringLiteral("Dravikactualiza"), path());
        return waitFor([&] {
                   QLocalSocket probe;
                   probe.connectToServer(name);
                   const bool up = probe.waitForConnected(100);
                   probe.abort();
                   return up || process.state() == QProcess::NotRunning;
               })
            && process.state() == QProcess::Running;
    }

    // Whether a message opened, read from what the program says on standard error.
    bool messageOpened()
    {
        return waitFor(
                   [&] {
                       m_stderr += process.readAllStandardError();
                       return m_stderr.contains("Dravik: mensagem aberta: ")
                           || process.state() == QProcess::NotRunning;
                   },
                   30000)
            && m_stderr.contains("Dravik: mensagem aberta: ");
    }

    // Ends it by the signal (0: the close message) and checks that it ended cleanly, its lock
    // given back.
    void endCleanly(int how)
    {
        if (how != 0)
            ::kill(pid_t(process.processId()), how);
        else
            ASSERT_TRUE(
                platform::CloseChannel::postClose(QStringLiteral("Dravikactualiza"), path()));
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("Dravik.lock"))));
    }

    QProcess process;

private:
    QByteArray m_stderr;
};

} // namespace

// The system's close (SIGTERM, SIGINT) and the updater's close message end the running
// program cleanly, its lock given back.
TEST(DravikProgramTest, RealProgramEndsOnSignalsAndTheCloseMessage)
{
    for (const int how : {SIGTERM, SIGINT, 0}) {
        SCOPED_TRACE(how);
        RealProgram real;
        ASSERT_TRUE(real.start()) << real.process.readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(real.file(QStringLiteral("Dravik.lock"))));
        ASSERT_NO_FATAL_FAILURE(real.endCleanly(how));
    }
}

// The close message and the system's end arrive while the database's message is open (a site
// that starts before its database server): the program ends, its lock given back.
TEST(DravikProgramTest, RealProgramEndsWhileTheDatabaseMessageIsOpen)
{
    for (const int how : {SIGTERM, 0}) {
        SCOPED_TRACE(how);
        RealProgram real;
        // A database folder that does not exist: the start's schema upgrade fails.
        writeFile(real.file(QStringLiteral("Config.xml")),
                  "<Configura><tipocliente>0</tipocliente><tempoverificacao>180"
                  "</tempoverificacao><server>sqlite:falta</server><login/><password/>"
                  "</Configura>");
        ASSERT_TRUE(real.start()) << real.process.readAllStandardError().toStdString();
        ASSERT_TRUE(real.messageOpened());
        ASSERT_NO_FATAL_FAILURE(real.endCleanly(how));
    }
}

// An option is no FTP host: the program prints its usage and ends, touching nothing.
TEST(DravikProgramTest, AnOptionPrintsTheUsageInsteadOfStarting)
{
    const struct
    {
        const char *argument;
        int exitCode;
    } cases[] = {{"--help", 0}, {"-x", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        RealProgram real;
        real.process.setProgram(real.file(QStringLiteral("Dravik")));
        real.process.setArguments({QString::fromLatin1(c.argument)});
        real.process.start();
        ASSERT_TRUE(real.process.waitForFinished(20000));
        EXPECT_EQ(real.process.exitCode(), c.exitCode);
        const QByteArray said = c.exitCode == 0 ? real.process.readAllStandardOutput()
                                                : real.process.readAllStandardError();
        EXPECT_TRUE(QString::fromLocal8Bit(said).startsWith("Utilização: Dravik")) << said.data();
        EXPECT_FALSE(QFile::exists(real.file(QStringLiteral("Dravik.lock"))));
    }
}
