#pragma once

#include "CycleSettings.h"

#include <QString>
#include <optional>

// One cycle as the scheduler decides it at a tick.
struct CyclePlan
{
    bool dialUp = false;
    QString Ligacao; // the phone-book entry to dial, taken when the cycle was decided
    // The settings the cycle works from, copied when it was decided; none: the program-wide
    // values as they are.
    std::optional<CycleSettings> settings;
};

enum class CycleOutcome {
    Completed, // the cycle frame ran
    DialFailed, // no dial-up connection: nothing was sent or received
};
