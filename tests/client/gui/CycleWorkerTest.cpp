#include "GuiFixture.h"

#include "client/core/CycleWorker.h"
#include "client/core/Scheduler.h"
#include "client/core/SchedulerFlags.h"
#include "client/gui/GuiNotifier.h"
#include "database/CSql.h"
#include "util/ProgramGlobals.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace database;

using namespace util;

using namespace testing_support;
using namespace dravik;

namespace {

// The main window with the program's notifier in front of it.
class WorkerFixture : public MainWindowFixture
{
public:
    WorkerFixture()
        : MainWindowFixture(QStringLiteral("0"), QStringLiteral("1"))
    {
        rt::setNotifier(&gui);
        window().Load();
        gui.attach(&window());
    }
    ~WorkerFixture() { rt::setNotifier(&notifier); }

    QList<QMessageBox *> boxes() const
    {
        QList<QMessageBox *> found;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                found.append(box);
        }
        return found;
    }

    GuiNotifier gui;
};

} // namespace

// A cycle runs on the worker thread; its log lines come back to the window, and the
// scheduler counts again once it has ended.
TEST(CycleWorker, RunsTheCycleOffTheWindowThread)
{
    WorkerFixture site;
    frmMain &w = site.window();
    // The worker says on the window's thread when its last job has ended.
    int idles = 0;
    QObject::connect(&w.worker(), &CycleWorker::idle, [&] {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        ++idles;
    });
    ASSERT_TRUE(waitFor([&] { return !w.workerBusy(); })); // the load's schema upgrade
    idles = 0;
    w.scheduler().tick();
    EXPECT_TRUE(w.workerBusy());
    ASSERT_TRUE(waitFor([&] { return idles == 1; }));
    EXPECT_FALSE(w.workerBusy());
    EXPECT_FALSE(w.scheduler().cycleRunning());
    EXPECT_EQ(site.cycle.sends, 1);
    EXPECT_EQ(site.cycle.receives, 1);
    EXPECT_EQ(site.cycle.closes, 1);
    EXPECT_NE(site.cycle.thread.load(), nullptr);
    EXPECT_NE(site.cycle.thread.load(), QThread::currentThread());
    ASSERT_TRUE(waitFor([&] { return w.rtfLog->toPlainText().contains("Processo Terminado a "); }));
    EXPECT_TRUE(w.rtfLog->toPlainText().startsWith(QStringLiteral("Processo Iniciado a ")));
    EXPECT_EQ(w.scheduler().TickCounter(), 0);
}

// No tick starts a second cycle while one runs; the end waits for the current one within
// its limit.
TEST(CycleWorker, OneCycleAtATimeAndABoundedStop)
{
    WorkerFixture site;
    frmMain &w = site.window();
    site.cycle.holdSend = true;
    w.scheduler().tick();
    ASSERT_TRUE(site.cycle.entered.tryAcquire(1, 10000));
    for (int i = 0; i < 5; ++i)
        w.scheduler().tick();
    EXPECT_EQ(site.cycle.sends, 1);
    EXPECT_TRUE(w.cycleRunning());

    // A cycle stuck past the limit is reported as still running.
    std::optional<bool> idle;
    w.whenIdle(std::chrono::milliseconds(30), [&](bool i) { idle = i; });
    ASSERT_TRUE(waitFor([&] { return idle.has_value(); }));
    EXPECT_FALSE(*idle);
    EXPECT_TRUE(w.flags().EndRequested);
    EXPECT_FALSE(w.tmrProcesso->isActive());

    site.cycle.release.release();
    idle.reset();
    w.whenIdle(std::chrono::seconds(10), [&](bool i) { idle = i; });
    ASSERT_TRUE(waitFor([&] { return idle.has_value(); }));
    EXPECT_TRUE(*idle);
    EXPECT_EQ(site.cycle.sends, 1);
}

// In the mode "Activa para o Envio" every tick asks whether rows are pending: the question
// goes to the worker, and the window goes on serving its events while the database (here a
// check held by the test) does not answer.
TEST(CycleWorker, ThePendingQuestionNeverHoldsTheWindow)
{
    WorkerFixture site;
    frmMain &w = site.window();
    ProgramGlobals &g = globals();
    g.TipoLigacao = 1;
    g.TipoActivacao = 2;
    g.TempoRecebe = 600;
    site.cycle.holdPending = true;
    site.cycle.pending = true;
    // Should the window ever wait for the answer, the test ends instead of hanging.
    std::atomic<bool> watchdogReleased {false};
    QSemaphore testGotThere;
    std::thread watchdog([&] {
        if (!site.cycle.pendingEntered.tryAcquire(1, 5000))
            return;
        if (!testGotThere.tryAcquire(1, 10000)) {
            watchdogReleased = true;
            site.cycle.pendingRelease.release();
        }
    });

    for (int i = 0; i < 3; ++i)
        w.scheduler().tick();
    bool served = false;
    QTimer::singleShot(0, [&] { served = true; });
    EXPECT_TRUE(waitFor([&] { return served; }));
    testGotThere.release();
    EXPECT_FALSE(watchdogReleased) << "the window waited for the database";
    EXPECT_NE(site.cycle.pendingThread.load(), QThread::currentThread());
    EXPECT_EQ(site.cycle.pendingQueries, 1) << "one question at a time";
    EXPECT_EQ(site.cycle.sends, 0);

    // The answer comes back; the next tick goes by it.
    site.cycle.holdPending = false;
    site.cycle.pendingRelease.release();
    watchdog.join();
    ASSERT_TRUE(waitFor([&] { return !w.workerBusy(); }));
    w.scheduler().tick();
    ASSERT_TRUE(waitFor([&] { return site.cycle.sends == 1; }));
    ASSERT_TRUE(waitFor([&] { return !w.scheduler().cycleRunning(); }));
}

// The schema upgrade of the load waits for a database server that does not answer (its
// login time is 30 seconds) on the worker, never on the window's thread.
TEST(CycleWorker, TheSchemaUpgradeOfTheLoadNeverHoldsTheWindow)
{
    QTcpServer silent; // takes the connection into its backlog and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    MainWindowFixture site;
    site.setConfigValue("server", QStringLiteral("127.0.0.1,%1").arg(silent.serverPort()));
    CSql csql;
    globals().GlobalCSql = &csql;
    frmMain &w = site.window();
    w.Load();
    EXPECT_EQ(globals().SqlServer, QStringLiteral("127.0.0.1,%1").arg(silent.serverPort()));
    bool served = false;
    QTimer::singleShot(0, [&] { served = true; });
    EXPECT_TRUE(waitFor([&] { return served; }));
    EXPECT_TRUE(w.workerBusy()) << "the load waited for the database";

    // The server goes away; the upgrade fails on the worker and says so.
    silent.close();
    ASSERT_TRUE(waitFor([&] { return !w.workerBusy(); }, 60000));
}

// Each cycle works from the settings taken when it started: a save meanwhile changes what
// the next cycle reads, not the running one.
TEST(CycleWorker, ACycleWorksFromTheSettingsOfItsStart)
{
    WorkerFixture site;
    frmMain &w = site.window();
    globals().SqlServer = QStringLiteral("antes");
    site.cycle.holdSend = true;
    w.scheduler().tick();
    ASSERT_TRUE(site.cycle.entered.tryAcquire(1, 10000));
    globals().SqlServer = QStringLiteral("depois");
    site.cycle.release.release();
    ASSERT_TRUE(waitFor([&] { return !w.scheduler().cycleRunning(); }));
    EXPECT_EQ(site.cycle.seenServer, QStringLiteral("antes"));

    site.cycle.holdSend = false;
    w.scheduler().tick();
    ASSERT_TRUE(waitFor([&] { return site.cycle.sends == 2 && !w.scheduler().cycleRunning(); }));
    EXPECT_EQ(site.cycle.seenServer, QStringLiteral("depois"));
}

// What the worker shows reaches the window in order; a message box neither blocks it nor
// waits for an answer, and is logged too.
TEST(GuiNotifierTest, WorkerMessagesAreQueuedAndNeverBlock)
{
    WorkerFixture site;
    frmMain &w = site.window();
    int answer = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        rt::notifier().logLine(QStringLiteral("antes"), 0);
        rt::notifier().statusText(QStringLiteral("A Enviar"));
        rt::notifier().progress(50, 200);
        answer = rt::notifier().messageBox(
            QStringLiteral("Base de dados indisponível"), QStringLiteral("Dravik"),
            rt::mb::YesNo | rt::mb::DefaultButton2 | rt::mb::Critical);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_EQ(answer, rt::mb::No);

    ASSERT_TRUE(waitFor([&] { return !site.boxes().isEmpty(); }));
    EXPECT_EQ(w.rtfLog->toPlainText(), QStringLiteral("antes\nBase de dados indisponível"));
    EXPECT_EQ(w.lblOperacao->text(), QStringLiteral("A Enviar"));
    EXPECT_EQ(w.pgbEvo->value(), 25);
    const QList<QMessageBox *> boxes = site.boxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->text(), QStringLiteral("Base de dados indisponível"));
    EXPECT_FALSE(boxes.front()->isModal());

    // The same failure again while its box is open: logged, no second window.
    std::unique_ptr<QThread> again(QThread::create([] {
        rt::notifier().messageBox(QStringLiteral("Base de dados indisponível"),
                                  QStringLiteral("Dravik"), rt::mb::Critical);
    }));
    again->start();
    ASSERT_TRUE(again->wait(10000));
    ASSERT_TRUE(waitFor(
        [&] { return w.rtfLog->toPlainText().count(QStringLiteral("indisponível")) == 2; }));
    EXPECT_EQ(site.boxes().size(), 1);
    boxes.front()->close();
}

TEST(GuiNotifierTest, DefaultAnswersOfUnattendedBoxes)
{
    const struct
    {
        int style;
        int answer;
    } cases[] = {
        {rt::mb::OkOnly | rt::mb::Critical, rt::mb::Ok},
        {rt::mb::OkCancel, rt::mb::Ok},
        {rt::mb::OkCancel | rt::mb::DefaultButton2, rt::mb::Cancel},
        {rt::mb::YesNo | rt::mb::Question, rt::mb::Yes},
        {rt::mb::YesNo | rt::mb::DefaultButton2, rt::mb::No},
        {rt::mb::YesNoCancel | 512, rt::mb::Cancel},
        {rt::mb::AbortRetryIgnore, rt::mb::Abort},
        {rt::mb::RetryCancel | rt::mb::DefaultButton2, rt::mb::Cancel},
        {rt::mb::OkOnly | rt::mb::DefaultButton2, rt::mb::Ok}, // no second button
    };
    for (const auto &c : cases)
        EXPECT_EQ(GuiNotifier::defaultAnswer(c.style), c.answer) << c.style;
}

// On the window's thread a box waits for the operator and gives the button pressed.
TEST(GuiNotifierTest, WindowThreadBoxesWaitForTheAnswer)
{
    WorkerFixture site;
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Título"));
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(rt::notifier().messageBox(QStringLiteral("Continuar?"), QStringLiteral("Título"),
                                        rt::mb::YesNo),
              rt::mb::No);
}

// Lines logged before the window exists (the start-up) are not lost.
TEST(GuiNotifierTest, LinesBeforeTheWindowAreKept)
{
    MainWindowFixture site;
    GuiNotifier gui;
    gui.logLine(QStringLiteral("cedo"), 255);
    gui.attach(&site.window());
    gui.logLine(QStringLiteral("depois"), 0);
    EXPECT_EQ(site.window().rtfLog->toPlainText(), QStringLiteral("cedo\ndepois"));
}
