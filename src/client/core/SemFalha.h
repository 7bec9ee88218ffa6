#pragma once

#include <exception>
#include <utility>

// Runs one step of a procedure that skips its failing statements and goes on with the
// next; whoever fails logs its own failure.
template<typename F> void semFalha(F &&step)
{
    try {
        std::forward<F>(step)();
    } catch (const std::exception &) {
    }
}
