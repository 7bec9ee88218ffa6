#pragma once

#include <cstdint>

namespace platform {

// The display mode of the X display the program runs on (the DISPLAY the session names),
// changed through the RandR extension for the running session only.
class DisplayMode
{
public:
    enum class Result {
        Changed, // the primary output now shows the size asked for (or already did)
        NoDisplay, // no X display could be reached (none named, or not X)
        NotSupported, // the display offers no mode switching (RandR 1.2 or later)
        NoSuchMode, // the primary output has no mode of that size
        Refused, // the display refused the change
    };

    // Gives the primary output (else the first one lit) a mode of width x height pixels,
    // keeping its position and rotation, and fits the screen to the lit outputs.
    static Result change(std::int32_t width, std::int32_t height);
};

} // namespace platform
