#include "GuiFixture.h"
#include "ProgramFolder.h"

#include "client/core/Scheduler.h"
#include "client/gui/DravikProgram.h"
#include "client/gui/frmConfigura.h"
#include "platform/ipc/CloseChannel.h"

#include <QFile>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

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

// Starts the program with a one-second interval and runs its first cycle, whose document
// is finished only once the program asks the cycle to stop.
void startWithADocumentInHand(SiteFolder &site, InProcessProgram &p)
{
    writeFile(site.file(QStringLiteral("Config.xml")),
              "<Configura><tipocliente>0</tipocliente><tempoverificacao>1</tempoverificacao>"
              "<server/><login/><password/></Configura>");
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
    EXPECT_EQ(globals().GlobalEDiv, nullptr);
    EXPECT_TRUE(p.cycle.objectsAtFinish);
    EXPECT_EQ(p.cycle.receives, 1);
    EXPECT_FALSE(p.tray->shown());
}

// A later start keeps the window hidden in the notification area.
TEST(DravikProgramTest, LaterStartStaysHidden)
{
    SiteFolder site;
    writeFile(site.file(QStringLiteral("Config.xml")),
              "<Configura><tipocliente>0</tipocliente><tempoverificacao>180</tempoverificacao>"
              "<server/><login/><password/></Configura>");
    InProcessProgram p(site);
    ASSERT_EQ(p.program->start(p.programFile, {}), MainMod::Started::Running);
    EXPECT_FALSE(p.program->window()->isVisible());
    EXPECT_TRUE(p.tray->shown());
    EXPECT_TRUE(p.program->window()->rtfLog->toPlainText().isEmpty());
}

namespace {

// The built program copied into a site folder of its own, with its site settings.
class RealProgram : public SiteFolder
{
public:
    RealProgram()
    {
        const QString built = QString::fromUtf8(ProgramFolder::Path);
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

    QProcess process;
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
        if (how != 0)
            ::kill(pid_t(real.process.processId()), how);
        else
            ASSERT_TRUE(
                platform::CloseChannel::postClose(QStringLiteral("Dravikactualiza"), real.path()));
        ASSERT_TRUE(real.process.waitForFinished(20000));
        EXPECT_EQ(real.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(real.process.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(real.file(QStringLiteral("Dravik.lock"))));
    }
}
