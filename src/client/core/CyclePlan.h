#pragma once

#include "CycleSettings.h"

#include <QString>

namespace dravik {

// One cycle as the scheduler decides it at a tick.
struct CyclePlan
{
    bool dialUp = false;
    QString Ligacao; // the phone-book entry to dial, taken when the cycle was decided
    // The settings the cycle works from, copied on the window's thread when it was decided.
    CycleSettings settings = CycleSettings::FromGlobals();
};

enum class CycleOutcome {
    Completed, // the cycle frame ran
    DialFailed, // no dial-up connection: nothing was sent or received
};

} // namespace dravik
