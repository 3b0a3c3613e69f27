// Sample-rate conversion keeps duration, pitch and level, and keeps the
// channels apart.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "dsp/resampler.h"

namespace oxa::dsp {
namespace {

// Builds an interleaved stereo buffer whose left channel (even indices) holds a 0.5-amplitude sine
// at `hz` and whose right channel (odd indices) stays zero, so any signal found on the right after
// conversion must have leaked across from the left.
AudioBuffer stereoSine(int rate, int frames, double hz) {
    AudioBuffer b;
    b.sampleRate = rate;
    b.channels = 2;
    b.frames = frames;
    b.samples.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
    for (int i = 0; i < frames; ++i) // left: the sine; right: silence
        b.samples[static_cast<std::size_t>(2 * i)] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
    return b;
}

TEST(Resampler, RateTableKeepsDurationPitchAndLevel) {
    const struct {
        int from, to;
    } cases[] = {{44100, 48000}, {48000, 44100}, {22050, 96000}, {96000, 48000}, {8000, 48000}};
    const double hz = 1000.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // Two seconds at the source rate must come out as exactly two seconds at the target rate,
        // which is what the `c.to * 2` frame check below requires.
        const int frames = c.from * 2; // two seconds
        const AudioBuffer out = resampleTo(stereoSine(c.from, frames, hz), c.to);
        EXPECT_EQ(out.sampleRate, c.to);
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.frames, c.to * 2);
        ASSERT_EQ(out.samples.size(), static_cast<std::size_t>(out.frames) * 2);
        // Middle second: zero crossings give the pitch, RMS the level.
        int crossings = 0;
        double sumSquares = 0, rightPeak = 0;
        // Only the middle second is measured, from to/2 up to 3·to/2, to stay clear of the
        // filter's start and end edges; starting at to/2 also keeps `i - 1` in range.
        for (int i = c.to / 2; i < c.to * 3 / 2; ++i) {
            const float a = out.samples[static_cast<std::size_t>(2 * (i - 1))];
            const float b = out.samples[static_cast<std::size_t>(2 * i)];
            // A sign change between neighbouring left samples counts as one crossing; a 1000 Hz
            // sine crosses zero twice per cycle, so one second holds 2000 of them.
            crossings += (a < 0) != (b < 0);
            sumSquares += static_cast<double>(b) * b;
            rightPeak = std::max(rightPeak, std::fabs(static_cast<double>(out.samples[static_cast<std::size_t>(2 * i + 1)])));
        }
        EXPECT_NEAR(crossings, 2000, 2);
        // A sine of amplitude 0.5 has an RMS of 0.5/√2 ≈ 0.354; the window holds exactly `c.to`
        // samples, so that is the divisor.
        EXPECT_NEAR(std::sqrt(sumSquares / c.to), 0.5 / std::sqrt(2.0), 0.005);
        EXPECT_LT(rightPeak, 1e-4);
    }
}

TEST(Resampler, SameRateOrEmptyIsUnchangedAndBadRatesThrow) {
    const AudioBuffer in = stereoSine(48000, 1000, 440);
    const AudioBuffer same = resampleTo(in, 48000);
    // Converting to the same rate must leave every sample exactly as it was, not merely close.
    EXPECT_EQ(same.samples, in.samples);
    AudioBuffer empty;
    empty.sampleRate = 44100;
    // An empty buffer converts to zero frames instead of throwing, as long as its own rate is
    // valid.
    EXPECT_EQ(resampleTo(empty, 48000).frames, 0);
    EXPECT_THROW(resampleTo(in, 0), std::runtime_error);
    AudioBuffer noRate = in;
    noRate.sampleRate = 0;
    EXPECT_THROW(resampleTo(noRate, 48000), std::runtime_error);
}

// Rates outside 8000 … 384000 Hz are refused before anything is allocated, so
// a conversion never holds more than 48 times the samples it was given (a
// header claiming 4 Hz would otherwise ask for 12,000 times).
TEST(Resampler, RatesOutsideTheSupportedRangeAreRefused) {
    const struct {
        int from, to;
        bool converts;
    } cases[] = {{4, 48000, false},     {40, 48000, false},   {7999, 48000, false}, {48000, 7999, false},
                 {384001, 48000, false}, {48000, 384001, false}, {8000, 384000, true}, {384000, 8000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const AudioBuffer in = stereoSine(c.from, 2000, 1.0);
        if (!c.converts) {
            EXPECT_THROW(resampleTo(in, c.to), std::runtime_error);
            continue;
        }
        const AudioBuffer out = resampleTo(in, c.to);
        // Frame count is the input length scaled by the ratio and rounded: 8000 → 384000 gives
        // 96000 frames, and 384000 → 8000 gives lround(41.67) = 42.
        EXPECT_EQ(out.frames, static_cast<int>(std::lround(2000.0 * c.to / c.from)));
        // At the 48× upper ratio the bound is met exactly: 96000 frames × 2 channels = 192000 = 48
        // × 4000 input samples.
        EXPECT_LE(out.samples.size(), 48 * in.samples.size());
    }
}

} // namespace
} // namespace oxa::dsp
