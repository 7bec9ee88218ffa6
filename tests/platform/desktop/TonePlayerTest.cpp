// Tones played into a file through ALSA's file device, read back as samples.
#include "platform/desktop/TonePlayer.h"
#include "support/files/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using platform::TonePlayer;

namespace {

class TonePlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TonePlayer::setDevice("file:FILE=" + path().toUtf8() + ",FORMAT=raw");
    }
    void TearDown() override { TonePlayer::setDevice({}); }
    QString path() const { return dir.filePath(QStringLiteral("tone.raw")); }
    std::vector<std::int16_t> samples() const
    {
        const QByteArray raw = testing_support::readFile(path());
        std::vector<std::int16_t> out(std::size_t(raw.size()) / 2);
        std::memcpy(out.data(), raw.constData(), out.size() * 2);
        return out;
    }
    static int signChanges(const std::vector<std::int16_t> &s)
    {
        int changes = 0;
        for (std::size_t i = 1; i < s.size(); ++i) {
            if ((s[i - 1] < 0) != (s[i] < 0))
                ++changes;
        }
        return changes;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(TonePlayerTest, TheToneHasTheAskedPitchAndLength)
{
    struct Case
    {
        int frequency;
        int durationMs;
    } const cases[] = {{440, 250}, {1000, 100}, {37, 1000}, {5000, 20}};
    for (const Case &c : cases) {
        QFile::remove(path());
        ASSERT_EQ(TonePlayer::play(c.frequency, c.durationMs), TonePlayer::Result::Played);
        const std::vector<std::int16_t> s = samples();
        EXPECT_EQ(s.size(), std::size_t(TonePlayer::kSampleRate) * c.durationMs / 1000)
            << c.frequency;
        // Two sign changes a period.
        const int periods2 = 2 * c.frequency * c.durationMs / 1000;
        EXPECT_NEAR(signChanges(s), periods2, 2) << c.frequency;
        const auto [low, high] = std::minmax_element(s.begin(), s.end());
        EXPECT_GT(*high, 16000) << c.frequency;
        EXPECT_LT(*low, -16000) << c.frequency;
        // Faded in and out: no click at either end.
        EXPECT_EQ(s.front(), 0);
        EXPECT_LT(std::abs(s.back()), 600) << c.frequency;
    }
}

TEST_F(TonePlayerTest, WhatCannotBePlayed)
{
    // Outside the beep's range, or no time: nothing is played, the output is not opened.
    for (const auto &[frequency, duration] :
         {std::pair {36, 100}, std::pair {32768, 100}, std::pair {440, 0}, std::pair {440, -5}}) {
        EXPECT_EQ(TonePlayer::play(frequency, duration), TonePlayer::Result::NothingToPlay);
        EXPECT_FALSE(QFile::exists(path()));
    }
    // Above half the sample rate the time passes in silence.
    ASSERT_EQ(TonePlayer::play(30000, 50), TonePlayer::Result::Played);
    const std::vector<std::int16_t> s = samples();
    EXPECT_EQ(s.size(), std::size_t(TonePlayer::kSampleRate) / 20);
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; }));
    // A device that is not there is no output.
    TonePlayer::setDevice("hw:CARD=NoSuchCard");
    EXPECT_EQ(TonePlayer::play(440, 100), TonePlayer::Result::NoOutput);
}
