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
};

} // namespace dravik
