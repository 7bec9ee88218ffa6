#include "GuiFixture.h"

#include "client/gui/DravikProgram.h"
#include "client/gui/frmAbout.h"
#include "client/gui/frmConfigura.h"
#include "platform/ipc/CloseChannel.h"
#include "support/TestChild.h"
#include "support/tray/TrayHost.h"
#include "widgets/SystemTrayIcon.h"

#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace util;

using namespace testing_support;
using namespace widgets;
using namespace dravik;

namespace {

void clickMenu(frmMain &w, QAction *entry)
{
    QMenuBar *const bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(entry).center());
}

} // namespace

// Runs inside the X server that MenusHost starts: the program, started as Dravik starts
// (its own notifier and notification area, which this desktop lacks, so the main window
// shows), opens the configuration window and the about box from its menu bar. While the
// configuration window is modal no cycle starts; once it is closed the cycles go on.
TEST_CHILD(MenusChild, OpenBothWindowsFromTheMenuBar)
{
    SiteFolder site;
    writeFile(site.file(QStringLiteral("Config.xml")),
              "<Configura><tipocliente>0</tipocliente><tempoverificacao>1</tempoverificacao>"
              "<server/><login/><password/></Configura>");
    FakeCycle cycle;
    int exitCode = -1;
    DravikProgram program(fakeCycles(cycle), std::make_unique<FakeDialer>(),
                          std::make_unique<SystemTrayIcon>());
    program.setExitRoutine([&](int code) { exitCode = code; });
    ASSERT_EQ(program.start(site.file(QStringLiteral("Dravik")), {}), MainMod::Started::Running);
    frmMain &w = *program.window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(waitFor([&] { return cycle.sends >= 1; })) << "the scheduler runs cycles";

    // Once the configuration window is up the scheduler's timer, the only thing that starts a
    // cycle, is stopped; it stays so while every event that was due then is served.
    frmConfigura *config = nullptr;
    bool stoppedAtOpen = false;
    bool stoppedAfterEvents = false;
    int sendsAtOpen = -1;
    int sendsAfterEvents = -1;
    QTimer opened;
    QObject::connect(&opened, &QTimer::timeout, [&] {
        config = qobject_cast<frmConfigura *>(QApplication::activeModalWidget());
        if (!config)
            return;
        opened.stop();
        stoppedAtOpen = !w.tmrProcesso->isActive();
        sendsAtOpen = cycle.sends;
        QTimer::singleShot(0, [&] {
            stoppedAfterEvents = !w.tmrProcesso->isActive();
            sendsAfterEvents = cycle.sends;
            config->cmdCancelar->click();
        });
    });
    opened.start(10);
    clickMenu(w, w.mnuConfigura); // returns once the modal window closed
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(stoppedAtOpen);
    EXPECT_TRUE(stoppedAfterEvents);
    EXPECT_EQ(sendsAfterEvents, sendsAtOpen);
    EXPECT_TRUE(w.tmrProcesso->isActive());
    EXPECT_TRUE(waitFor([&] { return cycle.sends > sendsAfterEvents; }));

    clickMenu(w, w.mnuInfo);
    frmAbout *about = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *const top : QApplication::topLevelWidgets()) {
            if (auto *a = qobject_cast<frmAbout *>(top); a && a->isVisible())
                about = a;
        }
        return about != nullptr;
    }));
    EXPECT_TRUE(about->windowTitle().startsWith(QStringLiteral("Informações ")));
    about->cmdOK->click();

    ASSERT_TRUE(platform::CloseChannel::postClose(QStringLiteral("Dravikactualiza"), site.path()));
    ASSERT_TRUE(waitFor([&] { return !globals().GlobalEDiv; }));
    EXPECT_EQ(exitCode, 0);
}

// Starts an X server without a notification area and runs MenusChild in it; skips where
// none can start.
TEST(MenusHost, ConfigurationAndAboutUnderXvfb)
{
    const TrayChildRun run =
        runUnderXvfb("MenusChild.OpenBothWindowsFromTheMenuBar", NotificationArea::None);
    if (run.skipped)
        GTEST_SKIP() << run.reason.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}
