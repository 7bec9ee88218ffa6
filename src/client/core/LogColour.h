#pragma once

namespace dravik {

// Colours of the program's log lines, as RGB longs (red in the low byte).
namespace LogColour {

constexpr int kFailure = 255; // red: failures and the messages of unattended boxes
constexpr int kCycle = 0xFF0000; // the start and end lines of a cycle

} // namespace LogColour

} // namespace dravik
