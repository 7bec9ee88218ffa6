#include "GuiFixture.h"

#include "client/core/Scheduler.h"
#include "client/core/SchedulerFlags.h"
#include "client/gui/frmActualiza.h"
#include "client/transfer/TransferEngine.h"
#include "listview/CListViewManager.h"
#include "widgets/ListViewWidget.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace util;
using namespace listview;

using namespace testing_support;
using namespace widgets;
using namespace dravik;

namespace {

bool allEnabled(const QGroupBox &frame, bool expected)
{
    for (const QWidget *w : frame.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->isEnabled() != expected)
            return false;
    }
    return true;
}

} // namespace

// The load restores the run/stop switch from "pause", writes it back, and puts the icon
// with the tip "Dravik" into the notification area with the matching picture.
TEST(MainWindowLoad, RestoresTheRunStopSwitchFromPause)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        MainWindowFixture site(paused ? QStringLiteral("1") : QStringLiteral("0"));
        frmMain &w = site.window();
        w.Load();

        EXPECT_EQ(w.optStop->isChecked(), paused);
        EXPECT_EQ(w.optRun->isChecked(), !paused);
        EXPECT_EQ(site.configValue(QStringLiteral("pause")), paused ? "1" : "0");
        EXPECT_TRUE(allEnabled(*w.fraEstado, !paused));
        EXPECT_TRUE(w.tmrProcesso->isActive());
        EXPECT_EQ(w.tmrProcesso->interval(), 1000);
        EXPECT_EQ(site.tray.adds, 1);
        EXPECT_TRUE(site.tray.shown());
        EXPECT_EQ(site.tray.lastTip, QStringLiteral("Dravik"));
        EXPECT_EQ(globals().TrayTip, QStringLiteral("Dravik"));
        EXPECT_EQ(site.tray.lastIcon.pixmap(32).toImage(),
                  frmMain::stateIcon(paused).pixmap(32).toImage());
        EXPECT_FALSE(w.flags().TrayIconChanged);
        EXPECT_EQ(site.tray.menu, w.mnuOpcoesMinimize);
        // The program stays in the notification area; the window is hidden.
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Dravik"));
        ASSERT_NE(w.actualiza(), nullptr);
        EXPECT_EQ(w.actualiza()->windowTitle(), QStringLiteral("Dravikactualiza"));
        EXPECT_FALSE(w.actualiza()->isVisible());
        // The configuration window and the about box open from their menus.
        EXPECT_TRUE(w.mnuConfigura->isEnabled());
        EXPECT_TRUE(w.mnuInfo->isEnabled());
        EXPECT_TRUE(w.mnuEnd->isEnabled());
        EXPECT_EQ(w.mnuOpcoesMinimize->actions().size(), 2);
    }
}

TEST(MainWindowLoad, ReadsTheConfigurationAndBindsTheFileList)
{
    MainWindowFixture site(QStringLiteral("0"), QStringLiteral("42"));
    frmMain &w = site.window();
    w.Load();
    EXPECT_EQ(globals().TempoVerificacao, 42);
    ASSERT_NE(w.FileListManager, nullptr);
    EXPECT_EQ(w.lvwFiles->headerCount(), 2);
    EXPECT_EQ(w.lvwFiles->headerText(1), QStringLiteral("FileName"));
    EXPECT_EQ(w.lvwFiles->headerText(2), QStringLiteral("FileSize"));
    EXPECT_FALSE(w.lvwFiles->isVisibleTo(&w));
    EXPECT_EQ(w.height(), frmMain::kWindowHeightTwips / 15);
}

// Where the desktop has no notification area, the operator still reaches the program.
TEST(MainWindowLoad, ShowsTheWindowWithoutANotificationArea)
{
    MainWindowFixture site;
    site.tray.hasArea = false;
    site.window().Load();
    EXPECT_TRUE(site.window().isVisible());
}

// Without a notification area "Ocultar Janela" and the close box minimise the window: hidden,
// it could never be reached again.
TEST(MainWindowLoad, WithoutANotificationAreaTheWindowIsMinimisedNotHidden)
{
    MainWindowFixture site;
    site.tray.hasArea = false;
    frmMain &w = site.window();
    w.Load();
    w.mnuHideWindow->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());

    w.showNormal();
    QCloseEvent closeBox;
    QCoreApplication::sendEvent(w.windowHandle(), &closeBox);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    EXPECT_EQ(site.ends, 0);
}

// The switch writes "pause" at each click and the scheduler obeys it at its next tick.
TEST(MainWindowSwitch, PersistsPauseAndTheSchedulerObeys)
{
    MainWindowFixture site;
    frmMain &w = site.window();
    w.Load();
    w.scheduler().tick();
    EXPECT_EQ(site.notifier.status.last(), QStringLiteral("Em Espera"));
    EXPECT_EQ(w.scheduler().TickCounter(), 1);

    w.optStop->click();
    EXPECT_EQ(site.configValue(QStringLiteral("pause")), QStringLiteral("1"));
    EXPECT_TRUE(w.flags().TrayIconChanged);
    EXPECT_TRUE(allEnabled(*w.fraEstado, false));
    w.scheduler().tick();
    EXPECT_EQ(site.notifier.status.last(), QStringLiteral("Em Pausa"));
    EXPECT_EQ(w.scheduler().TickCounter(), 1);
    // The tick rebuilt the icon with the paused picture.
    EXPECT_EQ(site.tray.adds, 2);
    EXPECT_EQ(site.tray.lastIcon.pixmap(32).toImage(),
              frmMain::stateIcon(true).pixmap(32).toImage());

    w.optRun->click();
    EXPECT_EQ(site.configValue(QStringLiteral("pause")), QStringLiteral("0"));
    EXPECT_TRUE(allEnabled(*w.fraEstado, true));
    w.scheduler().tick();
    EXPECT_EQ(site.notifier.status.last(), QStringLiteral("Em Espera"));
    EXPECT_EQ(w.scheduler().TickCounter(), 2);
}

// A file that does not read as the operator's settings is never written over by the switch.
TEST(MainWindowSwitch, NeverWritesOverAFileThatDoesNotReadBack)
{
    MainWindowFixture site;
    frmMain &w = site.window();
    w.Load();
    const QByteArray unreadable =
        "<Configura><?\x80?><server>s</server><pause>0</pause></Configura>";
    writeFile(site.file(QStringLiteral("Config.xml")), unreadable);
    w.optStop->click();
    w.optRun->click();
    EXPECT_EQ(readFile(site.file(QStringLiteral("Config.xml"))), unreadable);
}

TEST(MainWindowLog, AppendsLinesWithoutALeadingBreak)
{
    MainWindowFixture site;
    frmMain &w = site.window();
    w.AppendToLog(QStringLiteral("primeira"), 255);
    w.AppendToLog(QStringLiteral("segunda"), 0xFF0000);
    EXPECT_EQ(w.rtfLog->toPlainText(), QStringLiteral("primeira\nsegunda"));
    EXPECT_TRUE(w.rtfLog->textCursor().atEnd());

    // A log of blanks only counts as empty.
    w.rtfLog->setPlainText(QStringLiteral("   "));
    w.AppendToLog(QStringLiteral("linha"), 0);
    EXPECT_EQ(w.rtfLog->toPlainText(), QStringLiteral("   linha"));

    // "Limpar Log" only asks; the next cycle empties the log.
    w.cmdLimpaLog->click();
    EXPECT_TRUE(w.flags().ClearLogPending);
    EXPECT_FALSE(w.rtfLog->toPlainText().isEmpty());
}

// The log keeps its newest lines only, so an unattended site's memory does not grow with it.
TEST(MainWindowLog, KeepsItsNewestLines)
{
    MainWindowFixture site;
    frmMain &w = site.window();
    for (int i = 1; i <= frmMain::kLogLines + 25; ++i)
        w.AppendToLog(QStringLiteral("linha %1").arg(i), 0);
    const QTextDocument &log = *w.rtfLog->document();
    EXPECT_EQ(log.blockCount(), frmMain::kLogLines);
    EXPECT_EQ(log.firstBlock().text(), QStringLiteral("linha 26"));
    EXPECT_EQ(log.lastBlock().text(), QStringLiteral("linha %1").arg(frmMain::kLogLines + 25));
}

// "Limpar Log" empties the log as the next cycle starts, in the dial-up modes too.
TEST(MainWindowLog, LimparLogWorksInEveryMode)
{
    for (const char *mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        MainWindowFixture site(QStringLiteral("0"), QStringLiteral("1"));
        site.setConfigValue(QStringLiteral("tipoligacao"), QString::fromLatin1(mode));
        frmMain &w = site.window();
        w.Load();
        w.tmrProcesso->stop();
        w.AppendToLog(QStringLiteral("Processo Iniciado a 07-12-2026 14:10:00"), 0);
        w.cmdLimpaLog->click();
        w.scheduler().tick();
        EXPECT_TRUE(w.rtfLog->toPlainText().isEmpty());
        EXPECT_FALSE(w.flags().ClearLogPending);
        ASSERT_TRUE(waitFor([&] { return !w.workerBusy(); }));
    }
}

TEST(MainWindowTransfer, ProgressAndFileList)
{
    MainWindowFixture site;
    frmMain &w = site.window();
    w.Load();
    w.Ftp_Progress(50, 200);
    EXPECT_EQ(w.pgbEvo->maximum(), 100);
    EXPECT_EQ(w.pgbEvo->value(), 25);
    w.Ftp_Progress(1, 0); // no size: the bar keeps its value
    EXPECT_EQ(w.pgbEvo->value(), 25);
    w.Ftp_Progress(1, 3);
    EXPECT_EQ(w.pgbEvo->value(), 33);

    w.Ftp_FileList(QStringLiteral("E0012R0034T0001N000000000001.plw"), 1234);
    w.Ftp_FileList(QStringLiteral("pasta"), 0);
    EXPECT_EQ(w.FileListManager->ItemCount(), 2);
    EXPECT_EQ(w.FileListManager->GetColumnValue(QStringLiteral("FileName"), 1).toString(),
              QStringLiteral("E0012R0034T0001N000000000001.plw"));
    EXPECT_EQ(w.FileListManager->GetColumnValue(QStringLiteral("FileSize"), 1).toInt32(), 1234);
}

// The cycle's own list, reported from its thread, is mirrored into the window's list.
TEST(MainWindowTransfer, MirrorsTheCyclesFileList)
{
    MainWindowFixture site;
    frmMain &w = site.window();
    w.Load();
    w.Ftp_FileList(QStringLiteral("velho"), 1);
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QList<RemoteFile> list;
        w.mirrorFileList(list);
        list.append({QStringLiteral("a.plw"), 10});
        w.mirrorFileList(list);
        list.append({QStringLiteral("b.plw"), 20});
        w.mirrorFileList(list);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    ASSERT_TRUE(waitFor([&] { return w.FileListManager->ItemCount() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.FileListManager->ItemCount(), 2);
    EXPECT_EQ(w.FileListManager->GetColumnValue(QStringLiteral("FileName"), 1).toString(),
              QStringLiteral("a.plw"));
    EXPECT_EQ(w.FileListManager->GetColumnValue(QStringLiteral("FileSize"), 2).toInt32(), 20);
}

// "Fechar" asks through the pick list; "Sim" ends the program at the next tick, whether
// paused or running; "Não" and a cancel leave it running.
TEST(MainWindowEnd, FecharThenSimEndsAtTheNextTick)
{
    for (const bool paused : {false, true}) {
        for (const int answer : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "paused " << paused << " answer " << answer);
            MainWindowFixture site(paused ? QStringLiteral("1") : QStringLiteral("0"));
            frmMain &w = site.window();
            w.Load();
            site.pick.answers = {answer};
            w.mnuEnd->trigger();
            ASSERT_EQ(site.pick.questions.size(), 1);
            EXPECT_EQ(site.pick.questions[0].question,
                      QStringLiteral("Pretende Terminar o Processo?"));
            EXPECT_EQ(site.pick.questions[0].options,
                      (QStringList {QStringLiteral("Não"), QStringLiteral("Sim")}));
            EXPECT_EQ(w.flags().EndRequested.load(), answer == 2);
            EXPECT_EQ(site.ends, 0);
            w.scheduler().tick();
            EXPECT_EQ(site.ends, answer == 2 ? 1 : 0);
            EXPECT_EQ(site.tray.shown(), answer != 2);
        }
    }
}

// The close box only hides the window; a close by code ends the program.
TEST(MainWindowEnd, CloseBoxHidesAndACloseByCodeEnds)
{
    MainWindowFixture site;
    frmMain &w = site.window();
    w.Load();
    site.tray.doubleClick();
    ASSERT_TRUE(w.isVisible());
    // The close box: the window system's close reaches the window's native window.
    QCloseEvent closeBox;
    QCoreApplication::sendEvent(w.windowHandle(), &closeBox);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(site.ends, 0);
    EXPECT_TRUE(site.tray.shown());

    site.tray.doubleClick();
    EXPECT_TRUE(w.isVisible());
    w.mnuHideWindow->trigger();
    EXPECT_FALSE(w.isVisible());

    w.close();
    EXPECT_EQ(site.ends, 1);
    EXPECT_FALSE(site.tray.shown());
}
