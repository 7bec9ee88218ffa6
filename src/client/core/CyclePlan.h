#pragma once

#include <QString>

// One cycle as the scheduler decides it at a tick.
struct CyclePlan
{
    bool dialUp = false;
    QString Ligacao; // the phone-book entry to dial, taken when the cycle was decided
};

enum class CycleOutcome {
    Completed, // the cycle frame ran
    DialFailed, // no dial-up connection: nothing was sent or received
};
