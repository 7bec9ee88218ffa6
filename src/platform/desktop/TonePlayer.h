#pragma once

#include <QByteArray>
#include <cstdint>

namespace platform {

// A sine tone on the sound output (ALSA's default device, which a sound server may stand
// behind). Plays to its end before returning, as a beep of the system does.
class TonePlayer
{
public:
    enum class Result {
        Played,
        NoOutput, // no sound output could be opened or driven
        NothingToPlay, // a frequency outside 37 to 32767 hertz, or no duration
    };

    static Result play(std::int32_t frequency, std::int32_t durationMs);
    // The output device by its ALSA name; empty restores the default. For tests, which
    // play into a file.
    static void setDevice(const QByteArray &device);

    static constexpr unsigned kSampleRate = 48000;
};

} // namespace platform
