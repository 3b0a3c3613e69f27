// Measuring the round trip: the clicks played, a delayed, scaled and noisy
// copy heard, and the delay found to the frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dsp/round_trip.h"

namespace oxa::dsp {
namespace {

constexpr int kRate = 48000;
constexpr int kMaxDelay = kRate / 2;

// What the input hears: `played` `delay` frames late, scaled by `gain`, with
// white noise of peak `noise` over everything.
std::vector<float> heardCopy(const std::vector<float>& played, int delay, float gain, float noise,
                             std::uint32_t seed) {
    std::vector<float> heard(played.size() + kMaxDelay, 0.0f);
    for (std::size_t i = 0; i < played.size(); ++i) heard[i + static_cast<std::size_t>(delay)] = gain * played[i];
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-noise, noise);
    for (float& sample : heard) sample += uniform(random);
    return heard;
}

TEST(RoundTrip, ADelayedNoisyCopyIsMeasuredToTheFrame) {
    const std::vector<float> clicks = roundTripClicks(kRate, kRate);
    struct Case {
        int delay;
        float gain;
        float noise;
    };
    const Case cases[] = {{0, 1.0f, 0.0f},     {256, 1.0f, 0.0f},  {320, 0.5f, 0.01f},  {1234, 0.2f, 0.02f},
                          {1441, 0.05f, 0.01f}, {7, 1.0f, 0.1f},   {kMaxDelay, 0.8f, 0.001f}};
    for (const Case& c : cases) {
        const auto heard = heardCopy(clicks, c.delay, c.gain, c.noise, static_cast<std::uint32_t>(c.delay + 1));
        EXPECT_EQ(measureRoundTripFrames(clicks, heard, kMaxDelay), c.delay)
            << "delay " << c.delay << ", gain " << c.gain << ", noise " << c.noise;
    }
}

TEST(RoundTrip, NothingHeardIsNoMeasurement) {
    const std::vector<float> clicks = roundTripClicks(kRate, kRate);
    struct Case {
        const char* what;
        float gain;
        float noise;
    };
    const Case cases[] = {{"silence", 0.0f, 0.0f}, {"noise alone", 0.0f, 0.3f}, {"hum-level noise", 0.0f, 0.001f},
                          {"clicks 50 dB down", 0.003f, 0.0f}};
    for (const Case& c : cases) {
        const auto heard = heardCopy(clicks, 300, c.gain, c.noise, 7);
        EXPECT_EQ(measureRoundTripFrames(clicks, heard, kMaxDelay), -1) << c.what;
    }
    EXPECT_EQ(measureRoundTripFrames(clicks, {}, kMaxDelay), -1) << "no input at all";
}

} // namespace
} // namespace oxa::dsp
