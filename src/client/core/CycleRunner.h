#pragma once

#include "CyclePlan.h"

#include <atomic>

namespace platform {
class Dialer;
}

namespace dravik {

class TransferCycle;

// One transfer cycle: dial (dial-up only), send, receive, close the FTP session, hang up,
// with its start and end lines in the log. Runs on whichever thread the caller chooses and
// blocks it for the whole cycle.
class CycleRunner
{
public:
    // stop cuts the wait for a dial-up connection short (the program is ending).
    CycleRunner(TransferCycle &cycle, platform::Dialer &dialer, const std::atomic<bool> &stop);

    CycleOutcome run(const CyclePlan &plan);

    // Dials the entry and waits up to 60 one-second rounds for the connection.
    bool DialUp(const QString &Ligacao);
    void HangUp(const QString &Ligacao);

    // The current date in the regional short-date form, " às ", and hours:minutes.
    static QString dataHora();

private:
    TransferCycle &m_cycle;
    platform::Dialer &m_dialer;
    const std::atomic<bool> &m_stop;
};

} // namespace dravik
