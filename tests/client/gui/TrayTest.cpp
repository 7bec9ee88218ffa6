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
#include <QSystemTrayIcon>
#include <QTest>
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

// Qt's own balloon beside the icon, where the notification area has no notification service.
bool balloonUp()
{
    for (const QWidget *const top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && QLatin1String(top->metaObject()->className()) == "QBalloonTip")
            return true;
    }
    return false;
}

} // namespace

// Runs inside the X server that TrayHost starts: the balloon that says why the start waits for
// room shows beside the icon, and goes, with the waiting tip, once the start goes on and the
// main window loads.
TEST_CHILD(TrayChild, TheWaitingBalloonGoesOnceTheStartGoesOn)
{
    if (!waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
        GTEST_SKIP() << "no notification area came up";

    MainWindowFixture site;
    auto systemTray = std::make_unique<SystemTrayIcon>();
    const SystemTrayIcon &tray = *systemTray;
    DravikProgram program(fakeCycles(site.cycle), std::make_unique<FakeDialer>(),
                          std::move(systemTray));
    program.setExitRoutine([](int) {});
    const QString waiting = QStringLiteral("Dravik: não há espaço livre na pasta do programa; o "
                                           "início espera até haver espaço.");
    program.ShowStartNotice(waiting, QStringLiteral("Não há espaço livre na pasta do programa."));
    ASSERT_TRUE(waitFor(balloonUp));
    EXPECT_EQ(tray.systemIcon()->toolTip(), waiting);

    program.LoadMainWindow();
    EXPECT_TRUE(waitFor([] { return !balloonUp(); }));
    EXPECT_EQ(tray.systemIcon()->toolTip(), QStringLiteral("Dravik"));
    EXPECT_TRUE(tray.shown());
}

TEST(TrayHost, TheWaitingBalloonGoesUnderXvfb)
{
    const TrayChildRun run = runUnderTrayHost("TrayChild.TheWaitingBalloonGoesOnceTheStartGoesOn");
    if (run.skipped)
        GTEST_SKIP() << run.reason.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}
