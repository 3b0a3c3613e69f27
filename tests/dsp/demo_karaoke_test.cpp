/*
 * Checks the stereo bed that makeDemoKaraoke returns. Its length is held to at least one second of
 * frames. Its right channel is a fixed multiple of its left. Its kick can be isolated by
 * subtracting a pad rebuilt from three sine notes. Each test builds its own bed, so no state is
 * shared between them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/demo_karaoke.h"

namespace oxa {
namespace {

TEST(DemoKaraoke, LengthIsAtLeastOneSecond) {
    struct Case { int sampleRate; float lengthSec; int frames; };
    // Any length under one second gives exactly sampleRate frames, as the 0.25 s, 0 s and −3 s
    // cases show. Longer lengths give rate × seconds, e.g. 22050 × 1.5 = 33075.
    const Case cases[] = {{48000, 16.0f, 768000}, {48000, 0.25f, 48000}, {44100, 0.0f, 44100},
                          {16000, -3.0f, 16000}, {22050, 1.5f, 33075}};
    for (const Case& c : cases) {
        const AudioBuffer bed = makeDemoKaraoke(c.sampleRate, c.lengthSec);
        EXPECT_EQ(bed.frames, c.frames) << c.sampleRate << " Hz, " << c.lengthSec << " s";
        EXPECT_EQ(bed.channels, 2);
        EXPECT_EQ(bed.sampleRate, c.sampleRate);
        EXPECT_EQ(bed.samples.size(), static_cast<std::size_t>(c.frames) * 2);
    }
}

TEST(DemoKaraoke, StartsSilentAndKeepsTheChannelRatio) {
    const int rate = 8000;
    const AudioBuffer bed = makeDemoKaraoke(rate, 16.0f);
    EXPECT_EQ(bed.samples[0], 0.0f);
    EXPECT_EQ(bed.samples[1], 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < bed.frames; ++i) {
        const float left = bed.samples[i * 2];
        const float right = bed.samples[i * 2 + 1];
        // Both channels carry the same mix, scaled by 0.96 on the left and 1.04 on the right, so
        // their ratio holds on every frame.
        ASSERT_NEAR(right, left * (1.04f / 0.96f), 1e-6f) << "frame " << i;
        peak = std::max(peak, std::abs(right));
    }
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(peak, 1.0f); // the bed never clips
}

TEST(DemoKaraoke, KickSoundsOnlyInTheFirst30MsOfEachBeat) {
    // Difference between the bed and the bare pad isolates the kick.
    const int rate = 48000;
    const AudioBuffer bed = makeDemoKaraoke(rate, 1.0f);
    // Rebuilds the left channel's pad from three equal sines at note numbers converted with
    // 440·2^((n−69)/12), scaled by 0.55 and the 0.96 left gain.
    auto padAt = [&](double t) {
        const double notes[] = {48, 52, 55};
        double pad = 0.0;
        for (double n : notes) pad += 0.11 * std::sin(2.0 * M_PI * 440.0 * std::pow(2.0, (n - 69.0) / 12.0) * t);
        return 0.55 * pad * 0.96;
    };
    struct Case { double tSec; bool kick; };
    for (const Case c : {Case{0.01, true}, Case{0.04, false}, Case{0.51, true}, Case{0.2, false}}) {
        // The time is rounded to a whole frame so the reference pad is evaluated at that sample's
        // own instant.
        const int i = static_cast<int>(std::lround(c.tSec * rate));
        const double t = static_cast<double>(i) / rate;
        const double kick = bed.samples[i * 2] - padAt(t);
        // p is the position within a half-second beat, and the kick envelope 1 − p/0.06 reaches
        // zero at p = 0.06, i.e. 30 ms. At t = 0.01 s, p = 0.02 and the envelope is 2/3. At t =
        // 0.04 s, p = 0.08 and the kick is gone.
        const double p = std::fmod(2.0 * t, 1.0);
        const double expected = c.kick ? 0.55 * 0.96 * (1.0 - p / 0.06) * 0.22 * std::sin(2.0 * M_PI * 55.0 * t) : 0.0;
        EXPECT_NEAR(kick, expected, 1e-4) << "t = " << c.tSec;
    }
}

} // namespace
} // namespace oxa
