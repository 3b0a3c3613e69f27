#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/spectral_denoiser.h"

namespace oxa::dsp {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kRate = 48000;
constexpr double kBinHz = 48000.0 / 1024.0; // a tone on bin 64 is 3000 Hz

AudioBuffer monoBuffer(const std::vector<float>& x) {
    AudioBuffer b;
    b.sampleRate = kRate;
    b.channels = 1;
    b.frames = static_cast<int>(x.size());
    b.samples = x;
    return b;
}

double rmsOf(const AudioBuffer& b, int channel, int from, int to) {
    double sum = 0.0;
    for (int f = from; f < to; ++f) {
        const double v = b.samples[static_cast<std::size_t>(f * b.channels + channel)];
        sum += v * v;
    }
    return std::sqrt(sum / (to - from));
}

// A bin-centred tone whose amplitude is `before` for the first half second and `after` from then on.
std::vector<float> steppedTone(double before, double after, int frames = 2 * kRate) {
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double a = i < kRate / 2 ? before : after;
        x[static_cast<std::size_t>(i)] = static_cast<float>(a * std::sin(kTwoPi * 64 * kBinHz * i / kRate));
    }
    return x;
}

TEST(SpectralDenoiser, AmountUpToOneHundredthPassesThrough) {
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    AudioBuffer take;
    take.sampleRate = 44100;
    take.channels = 2;
    take.frames = 20000;
    take.samples.resize(40000);
    for (float& v : take.samples) v = noise(rng);
    const SpectralDenoiser denoiser;
    for (float amount : {0.0f, -1.0f, 0.01f}) {
        const AudioBuffer out = denoiser.process(take, {amount, 0.2f, -24.0f});
        EXPECT_EQ(out.samples, take.samples) << amount;
        EXPECT_EQ(out.sampleRate, 44100);
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.frames, 20000);
    }
    const AudioBuffer processed = denoiser.process(take, {0.011f, 0.2f, -24.0f});
    EXPECT_NE(processed.samples, take.samples);
    EXPECT_LT(rmsOf(processed, 0, 10000, 20000), rmsOf(take, 0, 10000, 20000));
}

// The noise learned is the tone at its first amplitude; later the tone is
// `multiple` times as loud, and every bin of it keeps max(floor, 1 − amount / multiple).
TEST(SpectralDenoiser, BinsLoseTheirLearnedNoiseMagnitudeDownToTheFloor) {
    struct Case { double multiple; float amount; float floorDb; double gain; };
    const double floor24 = std::pow(10.0, -24.0 / 20.0);
    const Case cases[] = {
        {1.0, 1.0f, -24.0f, floor24},     // at the noise magnitude: the floor
        {1.06, 1.0f, -24.0f, floor24},    // below 1/(1 − 0.063) of it: still the floor
        {2.0, 1.0f, -24.0f, 0.5},         // twice the noise: halved
        {10.0, 1.0f, -24.0f, 0.9},        // ten times: keeps 90 %
        {2.0, 0.5f, -24.0f, 0.75},        // half the amount subtracts half the noise
        {2.0, 3.0f, -24.0f, 0.5},         // amounts above 1 act as 1
        {1.0, 1.0f, -12.0f, std::pow(10.0, -12.0 / 20.0)},
    };
    const SpectralDenoiser denoiser;
    for (const Case& c : cases) {
        const AudioBuffer in = monoBuffer(steppedTone(0.05, 0.05 * c.multiple));
        const AudioBuffer out = denoiser.process(in, {c.amount, 0.2f, c.floorDb});
        const double gain = rmsOf(out, 0, kRate, 3 * kRate / 2) / rmsOf(in, 0, kRate, 3 * kRate / 2);
        EXPECT_NEAR(gain, c.gain, 0.003) << "multiple " << c.multiple << ", amount " << c.amount << ", floor " << c.floorDb;
    }
}

TEST(SpectralDenoiser, ShortTakesSilenceAndShapes) {
    const SpectralDenoiser denoiser;
    std::mt19937 rng(9);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> hundred(100);
    for (float& v : hundred) v = noise(rng);
    // 100 frames: still processed, through the frames at −512, −256 and 0. The
    // profile (one zero-padded frame for 10 ms, mostly empty frames for 0.2 s)
    // sees the take only under the rising edge of its window, so little is removed.
    for (float profileSec : {0.01f, 0.2f}) {
        const AudioBuffer out = denoiser.process(monoBuffer(hundred), {1.0f, profileSec, -24.0f});
        ASSERT_EQ(out.frames, 100);
        ASSERT_EQ(out.channels, 1);
        for (float v : out.samples) ASSERT_TRUE(std::isfinite(v));
        EXPECT_NE(out.samples, hundred) << profileSec;
        EXPECT_LT(rmsOf(out, 0, 0, 100), rmsOf(monoBuffer(hundred), 0, 0, 100)) << profileSec;
        EXPECT_GT(rmsOf(out, 0, 0, 100), 0.5 * rmsOf(monoBuffer(hundred), 0, 0, 100)) << profileSec;
    }

    AudioBuffer silence;
    silence.channels = 2;
    silence.frames = 30000;
    silence.samples.assign(60000, 0.0f);
    const AudioBuffer quiet = denoiser.process(silence, {1.0f, 0.2f, -24.0f});
    EXPECT_EQ(quiet.samples, silence.samples);

    const AudioBuffer empty = denoiser.process(AudioBuffer{}, {1.0f, 0.2f, -24.0f});
    EXPECT_EQ(empty.frames, 0);
    EXPECT_TRUE(empty.samples.empty());
}

TEST(SpectralDenoiser, EachChannelLearnsItsOwnNoise) {
    // Left: a steady 3 kHz hum from the start (learned, removed to the floor).
    // Right: the same tone only after the profile (not learned, kept).
    const auto hum = steppedTone(0.1, 0.1);
    const auto late = steppedTone(0.0, 0.1);
    AudioBuffer take;
    take.channels = 2;
    take.frames = static_cast<int>(hum.size());
    take.samples.resize(hum.size() * 2);
    for (std::size_t i = 0; i < hum.size(); ++i) {
        take.samples[2 * i] = hum[i];
        take.samples[2 * i + 1] = late[i];
    }
    const AudioBuffer out = SpectralDenoiser{}.process(take, {1.0f, 0.2f, -24.0f});
    ASSERT_EQ(out.channels, 2);
    const double left = rmsOf(out, 0, kRate, 3 * kRate / 2) / rmsOf(take, 0, kRate, 3 * kRate / 2);
    const double right = rmsOf(out, 1, kRate, 3 * kRate / 2) / rmsOf(take, 1, kRate, 3 * kRate / 2);
    EXPECT_NEAR(left, std::pow(10.0, -24.0 / 20.0), 0.003);
    EXPECT_NEAR(right, 1.0, 0.003);
}

} // namespace
} // namespace oxa::dsp
