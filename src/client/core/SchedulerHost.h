#pragma once

#include "CyclePlan.h"

namespace dravik {

// What the scheduler asks of the main window at its ticks. Status and log lines go
// through rt::notifier().
class SchedulerHost
{
public:
    virtual ~SchedulerHost() = default;

    // The run/stop switch: optStop selected.
    virtual bool isPaused() const = 0;
    // Removes the notification-area icon and adds it again (tip "Dravik") with the paused
    // or the running picture, which also becomes the window's icon.
    virtual void refreshTrayIcon(bool paused) = 0;
    // The answer to "are rows pending?" as the cycles' thread last found it; asks it again
    // when no question is open. Never waits.
    virtual bool pendingFilesSeen() = 0;
    // Empties the log.
    virtual void clearLog() = 0;
    // Has Scheduler::runCycle(plan) run (on the worker thread, in the program) and then
    // reports its outcome through Scheduler::cycleEnded on the scheduler's own thread.
    virtual void startCycle(const CyclePlan &plan) = 0;
    // Hands over to the updater (StartUpdater).
    virtual void startUpdater() = 0;
    // Unloads the main window and runs the end procedure.
    virtual void endProgram() = 0;
};

} // namespace dravik
