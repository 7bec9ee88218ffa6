#pragma once

#include <atomic>

namespace dravik {

// The main window's flags that its handlers and the receive cycle set and the scheduler
// acts on at a tick. Atomic: the receive cycle runs on the worker thread.
struct SchedulerFlags
{
    std::atomic<bool> EndRequested {false}; // "Fechar" confirmed
    std::atomic<bool> ClearLogPending {false}; // "Limpar Log" pressed
    std::atomic<bool> TrayIconChanged {false}; // run/stop switched
    std::atomic<bool> UpdateAvailable {false}; // an update notice arrived
    // The system's end (SIGTERM, SIGINT) as the signal handler itself raises it, so a cycle
    // stops at once however long the window's thread takes to hear of it; never lowered.
    // Set once, before the first cycle; none where nothing signals.
    const std::atomic<bool> *EndSignalled = nullptr;

    // Whether a cycle is to stop after the document in hand.
    bool endAsked() const noexcept
    {
        return EndRequested.load() || (EndSignalled != nullptr && EndSignalled->load());
    }
};

} // namespace dravik
