#include "GuiFixture.h"

#include "client/core/Scheduler.h"
#include "client/gui/DravikProgram.h"
#include "client/gui/GuiNotifier.h"
#include "support/TestChild.h"
#include "support/tray/TrayHost.h"
#include "widgets/SystemTrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace util;

using namespace testing_support;
using namespace widgets;
using namespace dravik;

// Runs inside the X server that TrayHost starts, with trayer as the notification area:
// the icon shows, a double click on it shows the window with the last cycle's log, and a right
// click pops up the options menu, whose first entry hides the window again.
TEST_CHILD(TrayChild, DoubleClickShowsTheWindowAndRightClickItsMenu)
{
    if (!waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
        GTEST_SKIP() << "no notification area came up";

    MainWindowFixture site(QStringLiteral("0"), QStringLiteral("1"));
    GuiNotifier gui;
    rt::setNotifier(&gui);
    SystemTrayIcon tray;
    frmMain w(tray, fakeCycles(site.cycle), site.dialer);
    w.setEndProcedure([] {});
    gui.attach(&w);
    w.Load();
    ASSERT_TRUE(tray.shown());
    EXPECT_EQ(tray.systemIcon()->toolTip(), QStringLiteral("Dravik"));
    EXPECT_FALSE(w.isVisible());

    w.scheduler().tick();
    ASSERT_TRUE(waitFor([&] {
        return !w.scheduler().cycleRunning()
            && w.rtfLog->toPlainText().contains(QStringLiteral("Processo Terminado a "));
    }));

    // The icon's own window in the notification area takes the double click.
    QWidget *iconWindow = trayIconWindow();
    ASSERT_NE(iconWindow, nullptr);
    QTest::mouseDClick(iconWindow, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w.isVisible(); }));
    EXPECT_TRUE(w.rtfLog->toPlainText().startsWith(QStringLiteral("Processo Iniciado a ")));

    QMenu *const menu = w.mnuOpcoesMinimize;
    QTest::mouseClick(iconWindow, Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    QStringList entries;
    for (const QAction *entry : menu->actions())
        entries << entry->text();
    EXPECT_EQ(entries, QStringList({QStringLiteral("Ocultar Janela"), QStringLiteral("Fechar")}));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                      menu->actionGeometry(w.mnuHideWindow).center());
    EXPECT_TRUE(waitFor([&] { return !w.isVisible() && !menu->isVisible(); }));
    rt::setNotifier(&site.notifier);
}

// Starts an X server with trayer and runs TrayChild in it; skips when either is missing
// or the notification area does not come up.
TEST(TrayHost, IconDoubleAndRightClickUnderXvfb)
{
    const TrayChildRun run =
        runUnderTrayHost("TrayChild.DoubleClickShowsTheWindowAndRightClickItsMenu");
    if (run.skipped)
        GTEST_SKIP() << run.reason.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

namespace {

// The program on the desktop's own notification icon, with fake cycles, before its start, and
// where its balloons showed.
struct ProgramOnTheDesktop
{
    ProgramOnTheDesktop()
    {
        auto systemTray = std::make_unique<SystemTrayIcon>();
        tray = systemTray.get();
        program = std::make_unique<DravikProgram>(
            fakeCycles(site.cycle), std::make_unique<FakeDialer>(), std::move(systemTray));
        program->setExitRoutine([](int) {});
    }

    // Each balloon shown so far pointed at the icon's middle from just beside it.
    void expectBalloonsBesideTheIcon() const
    {
        testing_support::expectBalloonsBesideTheIcon(balloons, *tray->systemIcon());
    }

    MainWindowFixture site;
    BalloonShows balloons;
    SystemTrayIcon *tray = nullptr;
    std::unique_ptr<DravikProgram> program;
};

const QString kWaitingTip = QStringLiteral("Dravik: não há espaço livre na pasta do programa; o "
                                           "início espera até haver espaço.");
const QString kWaitingText = QStringLiteral("Não há espaço livre na pasta do programa.");

} // namespace

// Runs inside the X server that TrayHost starts: the balloon that says why the start waits for
// room, asked for as the icon is first put in the notification area, shows beside the icon
// once the area has taken it in (never at the screen's corner where the icon was not yet), and
// goes, with the waiting tip, once the start goes on and the main window loads.
TEST_CHILD(TrayChild, TheWaitingBalloonGoesOnceTheStartGoesOn)
{
    if (!waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
        GTEST_SKIP() << "no notification area came up";

    ProgramOnTheDesktop p;
    p.program->ShowStartNotice(kWaitingTip, kWaitingText);
    ASSERT_TRUE(waitFor(balloonUp));
    EXPECT_EQ(p.tray->systemIcon()->toolTip(), kWaitingTip);
    const QWidget *const iconWindow = trayIconWindow();
    ASSERT_NE(iconWindow, nullptr);
    ASSERT_TRUE(waitFor([&] { return iconWindow->windowHandle()->isExposed(); }));
    p.expectBalloonsBesideTheIcon();

    p.program->LoadMainWindow();
    EXPECT_TRUE(waitFor([] { return !balloonUp(); }));
    EXPECT_EQ(p.tray->systemIcon()->toolTip(), QStringLiteral("Dravik"));
    EXPECT_TRUE(p.tray->shown());
}

TEST(TrayHost, TheWaitingBalloonGoesUnderXvfb)
{
    const TrayChildRun run = runUnderTrayHost("TrayChild.TheWaitingBalloonGoesOnceTheStartGoesOn");
    if (run.skipped)
        GTEST_SKIP() << run.reason.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

// Runs inside an X server with no notification area yet, as at the start of a session whose
// panel comes up after the program: the waiting balloon shows beside the icon once a
// notification area has taken it in.
TEST_CHILD(TrayChild, TheWaitingBalloonWaitsForTheNotificationArea)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "trayer is not installed";
    ProgramOnTheDesktop p;
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    p.program->ShowStartNotice(kWaitingTip, kWaitingText);
    QTest::qWait(200);
    EXPECT_TRUE(p.balloons.shown.isEmpty());

    const LateNotificationArea area;
    ASSERT_TRUE(area.started());
    EXPECT_TRUE(waitFor(balloonUp));
    p.expectBalloonsBesideTheIcon();
    p.program->LoadMainWindow();
}

TEST(TrayHost, TheWaitingBalloonWaitsForTheNotificationAreaUnderXvfb)
{
    const TrayChildRun run = runUnderXvfb("TrayChild.TheWaitingBalloonWaitsForTheNotificationArea",
                                          NotificationArea::None);
    if (run.skipped)
        GTEST_SKIP() << run.reason.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}
