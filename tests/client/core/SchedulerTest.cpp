/*
 * Drives Scheduler one tick at a time, with fakes for its host, its transfer cycle and the dialer
 * that all append to one shared Events list, and checks the order of what happens.
 * FakeHost::startCycle calls back into runCycle and cycleEnded at once, unless holdCycles keeps
 * the plan so the test can end that cycle later and so simulate a cycle still running across
 * ticks. The fixture fixes the clock, records the notifier's output, and hooks PausaEspera so
 * dial-up waits advance the clock instead of sleeping. Each test sets the program globals that
 * pick the connection mode and interval, then checks when cycles start, pausing, end requests,
 * failed dials, log clearing, icon refresh and the updater hand-over.
 */
#include "client/core/Scheduler.h"
#include "client/core/LogColour.h"
#include "client/core/SchedulerHost.h"
#include "client/core/TransferCycle.h"
#include "runtime/Regional.h"
#include "runtime/RtError.h"
#include "support/TestDoubles.h"
#include "support/dialup/FakeDialer.h"
#include "support/program/ProgramState.h"
#include "util/EDiv.h"
#include "util/PausaEspera.h"
#include "util/ProgramGlobals.h"

#include <functional>
#include <gtest/gtest.h>

using namespace util;

using namespace testing_support;
using namespace dravik;

namespace {

// Everything the scheduler does to its host, its cycle and the dialer, in one list.
struct Events
{
    // Tests compare whole sequences, so what is checked is the order in which entries are
    // appended.
    QStringList list;
    // Counts exact matches only; the cast narrows qsizetype to int for comparisons with plain
    // counts.
    int count(const QString &e) const { return int(list.count(e)); }
};

// Records send, receive and close in the shared list. It can throw from send, can raise an update
// notice on receive, and answers pending-files queries from a flag while counting them.
class FakeCycle final : public TransferCycle
{
public:
    explicit FakeCycle(Events &events)
        : m_events(events)
    {
    }
    void SendFiles(CycleContext &) override
    {
        m_events.list.append("send");
        // The rt::Error with ErrInvalidCall is expected to be logged as "5 - Invalid procedure
        // call or argument" without stopping receive and close.
        if (sendThrows)
            throw rt::Error(rt::ErrInvalidCall);
    }
    void ReceiveFiles(CycleContext &) override
    {
        m_events.list.append("receive");
        // Writes through the pointer, which a test points at scheduler.flags().UpdateAvailable, to
        // simulate a notice arriving during the cycle.
        if (notice)
            *notice = true;
    }
    void CloseFtpSession() override { m_events.list.append("close"); }
    bool PendingFilesExist(CycleContext &) override { return answerPending(); }
    // Both the cycle's own query and the host's pendingFilesSeen go through here, so
    // pendingQueries counts every database question of either kind.
    bool answerPending()
    {
        ++pendingQueries;
        return pending;
    }

    bool pending = false;
    bool sendThrows = false;
    // Null means receive raises no notice.
    std::atomic<bool> *notice = nullptr; // an update notice arrives with each receive
    int pendingQueries = 0;

private:
    Events &m_events;
};

// Records icon refreshes, log clears, cycle starts, updater hand-overs and the end. It also lets a
// test run cycles synchronously, hold them, or tick again during a hand-over.
class FakeHost final : public SchedulerHost
{
public:
    explicit FakeHost(Events &events)
        : m_events(events)
    {
    }
    bool isPaused() const override { return paused; }
    // The window answers from what the cycles' thread last found; here, at once.
    bool pendingFilesSeen() override { return cycle && cycle->answerPending(); }
    void refreshTrayIcon(bool p) override
    {
        m_events.list.append(p ? "icon paused" : "icon running");
    }
    void clearLog() override { m_events.list.append("clearLog"); }
    void startCycle(const CyclePlan &plan) override
    {
        m_events.list.append("cycle");
        // The plan is kept and cycleEnded is not called, so the scheduler sees a running cycle
        // until the test calls runCycle and cycleEnded on held itself.
        if (holdCycles)
            held = plan;
        else
            scheduler->cycleEnded(scheduler->runCycle(plan));
    }
    void startUpdater() override
    {
        m_events.list.append("updater");
        // A message box of the hand-over lets the timer's ticks run meanwhile (one, here).
        if (tickWhileHandingOver) {
            // Cleared before the nested tick so that tick, which may reach startUpdater again,
            // does not tick once more.
            tickWhileHandingOver = false;
            scheduler->tick();
        }
    }
    void endProgram() override { m_events.list.append("end"); }

    // Set after construction, because Scheduler takes the host by reference and so needs it first.
    Scheduler *scheduler = nullptr;
    FakeCycle *cycle = nullptr;
    bool paused = false;
    bool holdCycles = false; // leave cycles running until the test ends them
    bool tickWhileHandingOver = false;
    std::optional<CyclePlan> held;

private:
    Events &m_events;
};

// Runs n ticks; returns the 1-based numbers of the ticks that started a cycle.
QList<int> runTicks(Scheduler &scheduler, const Events &events, int n)
{
    QList<int> started;
    for (int i = 1; i <= n; ++i) {
        // A held cycle still adds "cycle" on the tick that started it, so that tick is reported as
        // starting a cycle.
        const int before = events.count("cycle");
        scheduler.tick();
        if (events.count("cycle") > before)
            started.append(i);
    }
    return started;
}

class SchedulerTest : public testing_support::ProgramStateTest
{
protected:
    SchedulerTest()
    {
        // Default dial-up entry; tests that dial without changing it expect "dial casa" and
        // "hangUp casa".
        globals().Ligacao = "casa";
        host.scheduler = &scheduler;
        host.cycle = &cycle;
        // Dial-up waits move the clock instead of sleeping.
        PausaEspera::set([this](int ms) { clock.set(clock.now().addMSecs(ms)); });
    }
    // Clears the wait hook set above, which captures this and would otherwise outlive the fixture.
    ~SchedulerTest() override { PausaEspera::set({}); }

    // TipoLigacao 0 is the permanent mode; TempoVerificacao counts ticks, so 180 starts cycles at
    // ticks 180, 360 and so on.
    void permanent(std::int32_t interval)
    {
        globals().TipoLigacao = 0;
        globals().TempoVerificacao = interval;
    }
    // TipoLigacao 1 is dial-up. The table below shows TipoActivacao 1 timing cycles by TempoActiva
    // and 2 starting them on pending documents, or after TempoRecebe ticks when nothing is
    // pending; other values never start one.
    void dialUp(std::int16_t activation, std::int16_t tempoActiva, std::int16_t tempoRecebe)
    {
        globals().TipoLigacao = 1;
        globals().TipoActivacao = activation;
        globals().TempoActiva = tempoActiva;
        globals().TempoRecebe = tempoRecebe;
    }

    QList<int> ticks(int n) { return runTicks(scheduler, events, n); }

    // 09:05:00, so frame lines read "09:05" unless a test moves the clock.
    FixedClock clock {QDateTime(QDate(2026, 12, 7), QTime(9, 5, 0))};
    rt::ScopedClock scopedClock {&clock};
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
    Events events;
    FakeCycle cycle {events};
    FakeHost host {events};
    FakeDialer dialer;
    // Members are initialised in declaration order, so the scheduler comes last, after the host,
    // cycle and dialer it refers to, and the scoped clock and notifier follow the objects they
    // install.
    Scheduler scheduler {host, cycle, dialer};
};

} // namespace

TEST_F(SchedulerTest, CyclesStartWhenTheModesIntervalIsReached)
{
    struct Case
    {
        const char *name;
        std::int16_t tipoLigacao, tipoActivacao;
        std::int32_t tempoVerificacao;
        std::int16_t tempoActiva, tempoRecebe;
        bool pending;
        int ticks;
        QList<int> cycles;
    };
    // For example, "permanent 180" over 361 ticks reaches 180 at tick 180, runs, resets, and
    // reaches it again at 360. A zero or negative interval runs on every tick. "dial-up pending"
    // runs on every tick despite TempoRecebe 600.
    const QList<Case> cases = {
        {"permanent 180", 0, 0, 180, 0, 0, false, 361, {180, 360}},
        {"permanent 0", 0, 0, 0, 0, 0, false, 3, {1, 2, 3}},
        {"permanent negative", 0, 0, -5, 0, 0, false, 3, {1, 2, 3}},
        {"dial-up timed 5", 1, 1, 0, 5, 0, false, 11, {5, 10}},
        {"dial-up timed 0", 1, 1, 0, 0, 0, false, 2, {1, 2}},
        {"dial-up timed negative", 1, 1, 0, -1, 0, false, 2, {1, 2}},
        {"dial-up pending", 1, 2, 0, 0, 600, true, 3, {1, 2, 3}},
        {"dial-up nothing pending", 1, 2, 0, 0, 4, false, 9, {4, 8}},
        {"dial-up receive 0", 1, 2, 0, 0, 0, false, 2, {1, 2}},
        {"dial-up without activation", 1, 0, 0, 1, 1, true, 500, {}},
        {"dial-up activation 3", 1, 3, 0, 1, 1, true, 50, {}},
        {"no such connection mode", 2, 1, 1, 1, 1, true, 50, {}},
        {"negative connection mode", -1, 1, 1, 1, 1, true, 50, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own events, cycle, host and scheduler so counts do not carry over;
        // the fixture's dialer and the globals are shared and overwritten.
        Events caseEvents;
        FakeCycle caseCycle(caseEvents);
        FakeHost caseHost(caseEvents);
        Scheduler s(caseHost, caseCycle, dialer);
        caseHost.scheduler = &s;
        caseHost.cycle = &caseCycle;
        globals().TipoLigacao = c.tipoLigacao;
        globals().TipoActivacao = c.tipoActivacao;
        globals().TempoVerificacao = c.tempoVerificacao;
        globals().TempoActiva = c.tempoActiva;
        globals().TempoRecebe = c.tempoRecebe;
        caseCycle.pending = c.pending;
        EXPECT_EQ(runTicks(s, caseEvents, c.ticks), c.cycles);
        EXPECT_EQ(caseEvents.count("send"), c.cycles.size());
        if (c.cycles.isEmpty()) { // the counter keeps growing in a mode that never runs
            EXPECT_EQ(s.TickCounter(), c.ticks);
        }
    }
    // Every running tick shows the waiting state.
    EXPECT_EQ(notifier.status.count("Em Espera"), notifier.status.size());
}

TEST_F(SchedulerTest, LoweringTheIntervalBelowTheCountStartsACycleAtTheNextTick)
{
    permanent(180);
    EXPECT_TRUE(ticks(50).isEmpty());
    // The count is already 50, at or above the new 10, so the next tick runs a cycle and resets
    // the count to 0; then 10 ticks are needed again.
    globals().TempoVerificacao = 10;
    EXPECT_EQ(ticks(1), QList<int>({1}));
    EXPECT_EQ(scheduler.TickCounter(), 0);
    EXPECT_EQ(ticks(10), QList<int>({10}));
}

TEST_F(SchedulerTest, PauseKeepsTheCount)
{
    permanent(180);
    EXPECT_TRUE(ticks(100).isEmpty());
    // Paused ticks leave the count at 100 and show "Em Pausa"; after resuming, 80 more ticks reach
    // 180.
    host.paused = true;
    notifier.status.clear();
    EXPECT_TRUE(ticks(30).isEmpty());
    EXPECT_EQ(scheduler.TickCounter(), 100);
    EXPECT_EQ(notifier.status, QStringList(30, "Em Pausa"));
    host.paused = false;
    EXPECT_EQ(ticks(80), QList<int>({80}));
}

TEST_F(SchedulerTest, CycleFrameLogsItsStartAndEnd)
{
    permanent(1);
    // At 09:05:59 the lines still read "09:05", since only hours and minutes are shown.
    clock.set(QDateTime(QDate(2026, 12, 7), QTime(9, 5, 59)));
    ticks(1);
    EXPECT_EQ(events.list, QStringList({"cycle", "send", "receive", "close"}));
    EXPECT_EQ(notifier.log,
              QStringList({"Processo Iniciado a 07-12-2026 às 09:05",
                           "Processo Terminado a 07-12-2026 às 09:05"}));
    // Both frame lines use 0xFF0000; no dialer call is made in the permanent mode.
    EXPECT_EQ(notifier.colours, QList<int>({0xFF0000, 0xFF0000}));
    EXPECT_TRUE(dialer.calls.isEmpty());
}

TEST_F(SchedulerTest, AFailingStepDoesNotStopTheCycle)
{
    permanent(0);
    cycle.sendThrows = true;
    ticks(1);
    EXPECT_EQ(events.list, QStringList({"cycle", "send", "receive", "close"}));
    // The failure the step let through is logged between the cycle's start and end lines.
    EXPECT_EQ(notifier.log,
              QStringList({"Processo Iniciado a 07-12-2026 às 09:05",
                           "5 - Invalid procedure call or argument",
                           "Processo Terminado a 07-12-2026 às 09:05"}));
    EXPECT_EQ(notifier.colours.at(1), LogColour::kFailure);
    // The throw leaves no cycle marked running, so later ticks can start cycles.
    EXPECT_FALSE(scheduler.cycleRunning());
}

TEST_F(SchedulerTest, DialUpCycleIsWrappedInDialAndHangUp)
{
    dialUp(1, 1, 0);
    // Up on the third check: two one-second waits through the PausaEspera hook move the clock from
    // 09:05:00 to 09:05:02.
    dialer.upAfterChecks = 3;
    globals().Ligacao = "escritorio";
    ticks(1);
    EXPECT_EQ(dialer.calls, QStringList({"dial escritorio", "hangUp escritorio"}));
    EXPECT_EQ(dialer.totalChecks, 3);
    EXPECT_EQ(events.list, QStringList({"cycle", "send", "receive", "close"}));
    // Two one-second waits before the connection came up.
    EXPECT_EQ(notifier.log,
              QStringList({"Processo Iniciado a 07-12-2026 às 09:05",
                           "Processo Terminado a 07-12-2026 às 09:05"}));
    EXPECT_EQ(clock.now().time(), QTime(9, 5, 2));
}

TEST_F(SchedulerTest, AFailedDialLogsOneRedLineInTheRegionalDateForm)
{
    // Saved so the slash date form can be undone for later tests.
    const rt::Regional saved = rt::regional();
    rt::Regional slashes = saved;
    slashes.shortDateFormat = "dd/MM/yyyy";
    slashes.dateSeparator = "/";
    rt::setRegional(slashes);

    dialUp(1, 1, 0);
    dialer.upAfterChecks = -1;
    // Automatic update and a pending notice are set so the test can show that the updater is
    // skipped after the failure.
    globals().ActualizaAuto = true;
    scheduler.flags().UpdateAvailable = true;
    // From 08:59:30, sixty checks a second apart move the clock past 09:00, the time the line
    // shows.
    clock.set(QDateTime(QDate(2026, 12, 7), QTime(8, 59, 30)));
    ticks(1);
    // Restored before any assertion, so a failing ASSERT cannot leave the slash form in place.
    rt::setRegional(saved);

    // Sixty checks a second apart: the line carries the time the wait ended.
    EXPECT_EQ(dialer.totalChecks, 60);
    EXPECT_EQ(
        notifier.log,
        QStringList({"Não Foi Possível Estabelecer uma Ligação Dial-Up a 07/12/2026 às 09:00"}));
    // Unlike the 0xFF0000 frame lines, the failed-dial line uses 255, and it appears with no start
    // or end line.
    EXPECT_EQ(notifier.colours, QList<int>({255}));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    EXPECT_EQ(dialer.calls, QStringList({"dial casa", "hangUp casa"}));
    EXPECT_EQ(events.list, QStringList({"cycle"})); // nothing sent or received
    // The count is reset although nothing was transferred, so the next attempt waits a full
    // interval again.
    EXPECT_EQ(scheduler.TickCounter(), 0);
    // The updater check is skipped after a failed dial.
    EXPECT_TRUE(scheduler.flags().UpdateAvailable);
}

// An end asked, by the window or by the system's signal, cuts the wait for a dial-up connection
// short: nothing is sent or received.
TEST_F(SchedulerTest, AnEndAskedCutsTheDialUpWaitShort)
{
    // Both sources of an end are tried: the window's EndRequested flag and the signal's atomic
    // that EndSignalled points to.
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal);
        FakeDialer never;
        never.upAfterChecks = -1;
        SchedulerFlags flags;
        std::atomic<bool> signalled {false};
        flags.EndSignalled = &signalled;
        (bySignal ? signalled : flags.EndRequested) = true;
        Events runEvents;
        FakeCycle runCycle(runEvents);
        CyclePlan plan;
        plan.dialUp = true;
        plan.Ligacao = "casa";
        // CycleRunner is used on its own, without a Scheduler: with an end already asked, the wait
        // stops after its first check and reports DialFailed.
        EXPECT_EQ(CycleRunner(runCycle, never, flags).run(plan), CycleOutcome::DialFailed);
        EXPECT_EQ(never.totalChecks, 1);
        EXPECT_TRUE(runEvents.list.isEmpty());
    }
}

TEST_F(SchedulerTest, DialErrorsAreLoggedOnceNotShownInBoxes)
{
    dialUp(1, 1, 0);
    // State checks that fail still run all sixty times, but the error is logged only once, before
    // the failed-dial line.
    dialer.stateError = "sem acesso a /sys/class/net";
    ticks(1);
    EXPECT_EQ(dialer.totalChecks, 60);
    ASSERT_EQ(notifier.log.size(), 2);
    EXPECT_EQ(notifier.log[0], "ERROR: sem acesso a /sys/class/net");
    EXPECT_TRUE(notifier.log[1].startsWith("Não Foi Possível Estabelecer uma Ligação Dial-Up a "));
    EXPECT_TRUE(notifier.boxes.isEmpty());

    // An entry that cannot be dialled at all is not waited for.
    notifier.log.clear();
    notifier.colours.clear();
    dialer.stateError.clear();
    // A dial that fails outright is not followed by any state check; both of its lines are in
    // colour 255.
    dialer.dialError = "A ligação Dial-Up \"casa\" não existe em /etc/ppp/peers";
    dialer.totalChecks = 0;
    ticks(1);
    EXPECT_EQ(dialer.totalChecks, 0);
    ASSERT_EQ(notifier.log.size(), 2);
    EXPECT_EQ(notifier.log[0], "ERROR: " + dialer.dialError);
    EXPECT_EQ(notifier.colours, QList<int>({255, 255}));
}

TEST_F(SchedulerTest, PendingDocumentsTriggerADialUpCycleAtTheNextTick)
{
    dialUp(2, 0, 600);
    EXPECT_TRUE(ticks(20).isEmpty());
    // Each idle running tick asks once whether documents are pending.
    EXPECT_EQ(cycle.pendingQueries, 20);
    cycle.pending = true;
    EXPECT_EQ(ticks(1), QList<int>({1}));
    EXPECT_EQ(scheduler.TickCounter(), 0);
    // Paused ticks ask nothing of the database.
    host.paused = true;
    ticks(5);
    // 21 is the 20 idle ticks plus the one that started the cycle; the paused ticks ask nothing.
    EXPECT_EQ(cycle.pendingQueries, 21);
}

TEST_F(SchedulerTest, EndRequestIsHonouredWhileDialsKeepFailing)
{
    dialUp(2, 0, 600);
    cycle.pending = true;
    dialer.upAfterChecks = -1;
    ticks(1);
    // The dial fails after its sixty checks and no end follows, since none was asked.
    EXPECT_EQ(dialer.totalChecks, 60);
    EXPECT_EQ(events.count("end"), 0);

    // Confirmed between ticks: the next dial gives up at once and the program ends.
    scheduler.flags().EndRequested = true;
    dialer.totalChecks = 0;
    ticks(1);
    // With the end asked, the wait gives up after one check, the entry is still hung up, and the
    // program ends.
    EXPECT_EQ(dialer.totalChecks, 1);
    EXPECT_EQ(events.list.last(), "end");
    EXPECT_EQ(dialer.calls.last(), "hangUp casa");
    // Nothing runs after the end.
    events.list.clear();
    // After the end, ticks do nothing at all.
    ticks(3);
    EXPECT_TRUE(events.list.isEmpty());
}

TEST_F(SchedulerTest, EndRequestEndsAtTheNextTickPausedOrRunning)
{
    // Paused: at once, without a status.
    host.paused = true;
    scheduler.flags().EndRequested = true;
    ticks(1);
    EXPECT_EQ(events.list, QStringList({"end"}));
    EXPECT_TRUE(notifier.status.isEmpty());

    // Running with a cycle due: the cycle first, then the end.
    Events runningEvents;
    FakeCycle runningCycle(runningEvents);
    FakeHost runningHost(runningEvents);
    // A second scheduler is used because the first has already ended; with interval 0 and an end
    // asked, one tick runs a full cycle before ending.
    Scheduler running(runningHost, runningCycle, dialer);
    runningHost.scheduler = &running;
    permanent(0);
    running.flags().EndRequested = true;
    running.tick();
    EXPECT_EQ(runningEvents.list, QStringList({"cycle", "send", "receive", "close", "end"}));
}

TEST_F(SchedulerTest, NoTickStartsACycleWhileOneRuns)
{
    permanent(0);
    host.holdCycles = true;
    // The held cycle stays running, so the next ticks neither start a cycle nor show a status, and
    // the TrayIconChanged flag adds no icon refresh to the list.
    EXPECT_EQ(ticks(1), QList<int>({1}));
    ASSERT_TRUE(scheduler.cycleRunning());
    // The configuration window or the run switch may restart the timer meanwhile.
    host.paused = false;
    scheduler.flags().TrayIconChanged = true;
    notifier.status.clear();
    EXPECT_TRUE(ticks(5).isEmpty());
    EXPECT_TRUE(notifier.status.isEmpty());

    // The cycle ends on its own thread's schedule; the end request waits for it.
    scheduler.flags().EndRequested = true;
    // Ending the held cycle lets the waiting end request go through, right after close.
    scheduler.cycleEnded(scheduler.runCycle(*host.held));
    EXPECT_EQ(events.list, QStringList({"cycle", "send", "receive", "close", "end"}));
    EXPECT_FALSE(scheduler.cycleRunning());
}

TEST_F(SchedulerTest, IconIsRebuiltAfterARunStopChange)
{
    permanent(1000);
    scheduler.flags().TrayIconChanged = true;
    host.paused = true;
    ticks(1);
    EXPECT_EQ(events.list, QStringList({"icon paused"}));
    // The flag is cleared once the icon is rebuilt, so the next tick without the flag adds
    // nothing.
    EXPECT_FALSE(scheduler.flags().TrayIconChanged);
    ticks(1);
    host.paused = false;
    scheduler.flags().TrayIconChanged = true;
    ticks(1);
    EXPECT_EQ(events.list, QStringList({"icon paused", "icon running"}));
}

TEST_F(SchedulerTest, LogIsClearedAsTheNextCycleStartsInEveryMode)
{
    struct Case
    {
        const char *name;
        std::function<void()> mode;
        int ticksBefore; // ticks that start no cycle
    };
    const QList<Case> cases = {
        {"permanent", [this] { permanent(2); }, 1},
        {"dial-up timed", [this] { dialUp(1, 2, 0); }, 1},
        {"dial-up on sending", [this] { dialUp(2, 0, 2); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's scheduler is shared across cases. The previous case's cycle reset its
        // count, so each mode with interval 2 again has one idle tick and then a cycle.
        events.list.clear();
        c.mode();
        scheduler.flags().ClearLogPending = true;
        ticks(c.ticksBefore);
        EXPECT_EQ(events.count("clearLog"), 0);
        // The request waits for the tick that starts a cycle, and clearLog comes just before
        // "cycle".
        EXPECT_TRUE(scheduler.flags().ClearLogPending);
        ticks(1);
        const qsizetype at = events.list.indexOf("clearLog");
        ASSERT_GE(at, 0) << events.list.join(", ").toStdString();
        EXPECT_EQ(events.list.value(at + 1), QStringLiteral("cycle"));
        EXPECT_EQ(events.count("clearLog"), 1);
        EXPECT_FALSE(scheduler.flags().ClearLogPending);
    }
}

TEST_F(SchedulerTest, UpdaterStartsOnlyWithAutomaticUpdate)
{
    permanent(2);
    scheduler.flags().UpdateAvailable = true;
    // Without ActualizaAuto the notice stays pending and no updater starts.
    ticks(4);
    EXPECT_EQ(events.count("updater"), 0);
    EXPECT_TRUE(scheduler.flags().UpdateAvailable);

    globals().ActualizaAuto = true;
    // Paused ticks hand nothing over either; the first running tick does, and clears
    // UpdateAvailable.
    host.paused = true;
    ticks(2);
    EXPECT_EQ(events.count("updater"), 0);
    host.paused = false;
    ticks(1);
    EXPECT_EQ(events.list.last(), "updater");
    EXPECT_FALSE(scheduler.flags().UpdateAvailable);

    // A notice brought by a cycle is handed over at the end of that cycle's tick.
    cycle.notice = &scheduler.flags().UpdateAvailable;
    events.list.clear();
    EXPECT_EQ(ticks(1), QList<int>({1}));
    EXPECT_EQ(events.list, QStringList({"cycle", "send", "receive", "close", "updater"}));
    EXPECT_FALSE(scheduler.flags().UpdateAvailable);
}

TEST_F(SchedulerTest, ATickDuringTheHandOverDoesNotHandOverAgain)
{
    permanent(100);
    globals().ActualizaAuto = true;
    scheduler.flags().UpdateAvailable = true;
    // The host ticks once from inside startUpdater, and that nested tick must not start a second
    // updater.
    host.tickWhileHandingOver = true;
    ticks(1);
    EXPECT_EQ(events.count("updater"), 1);
    EXPECT_FALSE(scheduler.flags().UpdateAvailable);
}

TEST_F(SchedulerTest, TheNextIntervalIsCountedFromTheEndOfALongCycle)
{
    permanent(180);
    host.holdCycles = true;
    // The held cycle spans 50 ticks that add nothing to the count, which restarts only when
    // cycleEnded is called.
    EXPECT_EQ(ticks(180), QList<int>({180}));
    // The cycle takes 50 ticks; the ticks that arrive meanwhile count nothing.
    EXPECT_TRUE(ticks(50).isEmpty());
    scheduler.cycleEnded(scheduler.runCycle(*host.held));
    host.held.reset();
    // 180 ticks after the end, not after the start.
    EXPECT_EQ(ticks(180), QList<int>({180}));
}
