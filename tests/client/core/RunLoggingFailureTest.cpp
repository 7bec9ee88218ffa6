/*
 * Checks that runLoggingFailure runs a step, lets nothing escape it, and logs at most one line in
 * LogColour::kFailure. A step that returns normally logs nothing. An rt::Error is logged as its
 * number and text. A std::exception is logged as 0 with its message, and anything else thrown as
 * "0 - unknown". Each case installs a fresh RecordingNotifier through rt::ScopedNotifier, so its
 * lines are checked apart from the other cases.
 */
#include "client/core/RunLoggingFailure.h"
#include "client/core/LogColour.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"

#include "support/TestDoubles.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace dravik;

using testing_support::RecordingNotifier;

TEST(RunLoggingFailure, LogsWhatTheStepLetsThroughAndGoesOn)
{
    const struct
    {
        std::function<void()> step;
        const char *line; // nullptr: nothing logged
    } cases[] = {
        {[] {}, nullptr},
        {[] { throw rt::Error(rt::ErrTypeMismatch); }, "13 - Type mismatch"},
        {[] { throw rt::Error(53, QStringLiteral("Ficheiro x.zip")); }, "53 - Ficheiro x.zip"},
        {[] { throw std::runtime_error("disco cheio"); }, "0 - disco cheio"},
        {[] { throw 42; }, "0 - unknown"},
    };
    for (const auto &c : cases) {
        RecordingNotifier notifier;
        const rt::ScopedNotifier scoped(&notifier);
        runLoggingFailure(c.step);
        if (!c.line) {
            EXPECT_TRUE(notifier.log.isEmpty());
            continue;
        }
        ASSERT_EQ(notifier.log.size(), 1) << c.line;
        EXPECT_EQ(notifier.log.front(), QString::fromUtf8(c.line));
        EXPECT_EQ(notifier.colours.front(), LogColour::kFailure);
    }
}
