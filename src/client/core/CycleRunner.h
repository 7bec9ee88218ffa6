#pragma once

#include "CyclePlan.h"

namespace platform {
class Dialer;
}

namespace dravik {

class TransferCycle;
struct SchedulerFlags;

// One transfer cycle: dial (dial-up only), send, receive, close the FTP session, hang up,
// with its start and end lines in the log. Runs on whichever thread the caller chooses and
// blocks it for the whole cycle.
class CycleRunner
{
public:
    // An end asked in flags cuts the wait for a dial-up connection short, and a cycle it cut
    // short ends no failure.
    CycleRunner(TransferCycle &cycle, platform::Dialer &dialer, const SchedulerFlags &flags);

    CycleOutcome run(const CyclePlan &plan);

    // Dials the entry and waits up to 60 one-second rounds for the connection.
    bool DialUp(const QString &Ligacao);
    void HangUp(const QString &Ligacao);

    // The current date in the regional short-date form, " às ", and hours:minutes.
    static QString dataHora();

private:
    TransferCycle &m_cycle;
    platform::Dialer &m_dialer;
    const SchedulerFlags &m_flags;
};

} // namespace dravik
