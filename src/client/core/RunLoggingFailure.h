#pragma once

#include "CycleText.h"

#include <QString>
#include <exception>
#include <utility>

namespace dravik {

// Runs one step of a procedure that must go on with its next step whatever this one does
// (the timer tick, the cycle's steps, a window's set-up). A failure the step lets through
// is logged in red as number and text (an rt::Error's, else 0 and the exception's text,
// or "unknown"), never thrown on.
template<typename F> void runLoggingFailure(F &&step)
{
    try {
        std::forward<F>(step)();
    } catch (const std::exception &e) {
        CycleText::LogError(e);
    } catch (...) {
        CycleText::LogError(0, QStringLiteral("unknown"));
    }
}

} // namespace dravik
