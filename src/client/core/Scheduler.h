#pragma once

#include "CycleRunner.h"
#include "SchedulerFlags.h"

#include <cstdint>
#include <optional>

namespace platform {
class Dialer;
}

namespace dravik {

class SchedulerHost;
class TransferCycle;

// The one-second scheduler of the main window (tmrProcesso): at each tick it refreshes the
// icon, shows the state, counts running ticks and decides, by connection mode, when a
// cycle runs; after the cycle it hands over to the updater and ends the program when asked.
//
// tick() and cycleEnded() run on the window's thread; runCycle() on the thread that the
// host runs cycles on. No tick starts a cycle while one runs: ticks are held off until the
// host reports the end of the cycle.
class Scheduler
{
public:
    Scheduler(SchedulerHost &host, TransferCycle &cycle, platform::Dialer &dialer);

    void tick();
    CycleOutcome runCycle(const CyclePlan &plan);
    void cycleEnded(CycleOutcome outcome);

    SchedulerFlags &flags() { return m_flags; }
    bool cycleRunning() const { return m_cycleRunning; }
    std::int32_t TickCounter() const { return m_TickCounter; }

private:
    // The cycle that this tick calls for, by connection mode; moves the counter.
    std::optional<CyclePlan> cycleDue();
    void startCycle(const CyclePlan &plan);
    // The end of a running tick: the updater hand-over, then the end request.
    void endOfTick(bool updaterCheck);
    void end();

    SchedulerHost &m_host;
    TransferCycle &m_cycle;
    SchedulerFlags m_flags;
    CycleRunner m_runner;
    std::int32_t m_TickCounter = 0;
    bool m_cycleRunning = false;
    bool m_ended = false;
};

} // namespace dravik
