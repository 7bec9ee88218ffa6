#include "TonePlayer.h"

#include <QMutex>
#include <alsa/asoundlib.h>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace platform {

namespace {

QMutex deviceLock;
QByteArray chosenDevice;

// ALSA writes its complaints (no sound card, say) to the standard error stream; a missing
// output is an answer here, not an error.
void quiet(const char *, int, const char *, int, const char *, ...) { }

struct PcmCloser
{
    void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
};

// A tone of the given length, sample by sample: a sine at half the full scale, faded in
// and out over a few milliseconds so that it starts and ends without a click.
class Tone
{
public:
    Tone(std::int32_t frequency, std::int32_t durationMs)
        : m_count(std::uint64_t(TonePlayer::kSampleRate) * std::uint64_t(durationMs) / 1000)
        , m_fade(std::min<std::uint64_t>(TonePlayer::kSampleRate / 200, m_count / 2))
        , m_step(2 * std::numbers::pi * frequency / TonePlayer::kSampleRate)
        // Above half the sample rate no tone can be written: the time passes in silence.
        , m_silent(std::uint64_t(frequency) * 2 >= TonePlayer::kSampleRate)
    {
    }
    std::uint64_t count() const { return m_count; }
    std::int16_t sample(std::uint64_t i) const
    {
        if (m_silent)
            return 0;
        const std::uint64_t edge = std::min(i, m_count - 1 - i);
        const double gain = edge < m_fade ? double(edge) / double(m_fade) : 1.0;
        // The phase is taken within one period, so that long tones keep their precision.
        return std::int16_t(std::lround(
            16383.0 * gain * std::sin(std::fmod(m_step * double(i), 2 * std::numbers::pi))));
    }

private:
    std::uint64_t m_count;
    std::uint64_t m_fade;
    double m_step;
    bool m_silent;
};

} // namespace

TonePlayer::Result TonePlayer::play(std::int32_t frequency, std::int32_t durationMs)
{
    if (frequency < 37 || frequency > 32767 || durationMs <= 0)
        return Result::NothingToPlay;
    QByteArray device;
    {
        const QMutexLocker locker(&deviceLock);
        device = chosenDevice.isEmpty() ? QByteArrayLiteral("default") : chosenDevice;
    }
    snd_lib_error_set_handler(quiet);
    snd_pcm_t *raw = nullptr;
    // Opened without waiting: a device that another program holds is no output now.
    if (snd_pcm_open(&raw, device.constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return Result::NoOutput;
    const std::unique_ptr<snd_pcm_t, PcmCloser> pcm(raw);
    if (snd_pcm_nonblock(raw, 0) < 0
        || snd_pcm_set_params(raw, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                              kSampleRate, 1, 100000)
            < 0)
        return Result::NoOutput;
    // Written a tenth of a second at a time, however long the tone.
    const Tone tone(frequency, durationMs);
    std::vector<std::int16_t> block(kSampleRate / 10);
    std::uint64_t done = 0;
    while (done < tone.count()) {
        const std::size_t n =
            std::size_t(std::min<std::uint64_t>(block.size(), tone.count() - done));
        for (std::size_t k = 0; k < n; ++k)
            block[k] = tone.sample(done + k);
        std::size_t sent = 0;
        while (sent < n) {
            snd_pcm_sframes_t written = snd_pcm_writei(raw, block.data() + sent, n - sent);
            if (written < 0)
                written = snd_pcm_recover(raw, int(written), 1);
            if (written < 0)
                return Result::NoOutput;
            sent += std::size_t(written);
        }
        done += n;
    }
    snd_pcm_drain(raw);
    return Result::Played;
}

void TonePlayer::setDevice(const QByteArray &device)
{
    const QMutexLocker locker(&deviceLock);
    chosenDevice = device;
}

} // namespace platform
