/*
 * Checks YinDetector's pitch readings against known signals and against the direct double-loop YIN
 * in yin_reference.h, including window sizes that are not powers of two. It also checks that short
 * or unprepared calls read 0 and that only the window's samples are examined. Each detector is
 * prepared with a rate and window size before detectHz. The last test re-picks the lag from the
 * detector's exposed cmnd buffer with the reference pickYinLag, which separates the normalisation
 * and pick from the difference function.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/yin_detector.h"
#include "dsp_test_util.h"
#include "yin_reference.h"

namespace oxa::dsp {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The fixed seed makes every run draw the same samples, so a failure always reproduces.
std::vector<float> whiteNoise(int frames, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (float& v : x) v = u(rng);
    return x;
}

TEST(YinDetector, FiguresOfKnownSignals) {
    struct Case {
        const char* what;
        std::vector<float> signal;
        int sampleRate;
        float expectedHz;
        float toleranceHz;
    };
    std::vector<float> square(2048);
    // The sign flips every 120 samples, a 240-sample period, which is 200 Hz at 48 kHz. Its energy
    // about the mean, 2048 × 2^-42 ≈ 4.7e-10, stays above the reference's 1e-20 silence bound.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 120) % 2 ? 0x1p-21f : -0x1p-21f; // ±4 steps of 24-bit PCM at 200 Hz
    // A constant has no energy about its mean, so it must read unvoiced even though it is not
    // zero.
    std::vector<float> lsbTail(2048, -1.0f / 32768.0f);
    // At 48 kHz the lags run from 60 (48000/800) to 685 (48000/70), about 800 Hz down to 70 Hz. So
    // 1000 Hz is read at two periods, 96 lags or 500 Hz, and 65 Hz clamps to lag 685, about 70.07
    // Hz. An expected 0 with tolerance 0 demands exactly 0.
    const Case cases[] = {
        {"220 Hz sine", test::sine(220, 48000, 2048, 0.5), 48000, 220.0f, 0.05f},
        {"220 Hz sine at 44.1 kHz", test::sine(220, 44100, 2048, 0.5), 44100, 220.0f, 0.05f},
        {"440 Hz sine", test::sine(440, 48000, 2048, 0.8), 48000, 440.0f, 0.1f},
        {"1000 Hz sine, above the ceiling: an octave low", test::sine(1000, 48000, 2048), 48000, 500.0f, 0.5f},
        {"65 Hz sine, below the floor: the edge of the range", test::sine(65, 48000, 2048), 48000, 70.0f, 1.5f},
        {"white noise", whiteNoise(2048, 3), 48000, 0.0f, 0.0f},
        {"digital silence", std::vector<float>(2048, 0.0f), 48000, 0.0f, 0.0f},
        {"constant -1 LSB tail of a 16-bit file", lsbTail, 48000, 0.0f, 0.0f},
        {"a square wave of a few 24-bit steps is a signal", square, 48000, 200.0f, 0.5f},
        {"16 samples of a sine: too short for the lag range", test::sine(220, 48000, 16), 48000, 0.0f, 0.0f},
    };
    YinDetector yin;
    for (const Case& c : cases) {
        // Re-preparing on every case picks up each case's own sample rate.
        yin.prepare(c.sampleRate, 2048);
        const float hz = yin.detectHz(c.signal.data(), static_cast<int>(c.signal.size()));
        EXPECT_NEAR(hz, c.expectedHz, c.toleranceHz) << c.what;
    }
}

TEST(YinDetector, FifteenSamplesOrFewerAreUnvoiced) {
    const auto x = test::sine(3000, 48000, 64);
    YinDetector yin;
    yin.prepare(48000, 2048);
    for (int count : {0, 1, 8, 15}) EXPECT_EQ(yin.detectHz(x.data(), count), 0.0f) << count;
    yin.prepare(1000, 32); // lags 2 … 14: a 16-sample window is long enough to look
    EXPECT_EQ(yin.detectHz(x.data(), 15), 0.0f);
    // A detector that was never prepared reads 0 rather than reading through an empty setup.
    YinDetector unprepared;
    EXPECT_EQ(unprepared.detectHz(x.data(), 64), 0.0f);
}

TEST(YinDetector, ExaminesAtMostTheWindowSize) {
    // A 300 Hz tone followed by a 150 Hz tone: a 1024 window sees only the first.
    auto x = test::sine(300, 48000, 1024, 0.5);
    const auto tail = test::sine(150, 48000, 4096, 0.5);
    x.insert(x.end(), tail.begin(), tail.end());
    YinDetector yin;
    yin.prepare(48000, 1024);
    EXPECT_NEAR(yin.detectHz(x.data(), static_cast<int>(x.size())), 300.0f, 0.2f);
}

TEST(YinDetector, WindowSizesOtherThanPowersOfTwoAgreeWithTheDirectLoop) {
    for (int size : {100, 1000, 1500, 3000, 4096}) {
        for (double hz : {82.0, 196.0, 440.0, 730.0}) {
            auto x = test::sine(hz, 44100, size, 0.3);
            // The third harmonic adds a second dip in the difference function, so both
            // implementations must choose the same lag.
            const auto overtone = test::sine(hz * 3, 44100, size, 0.1);
            for (std::size_t i = 0; i < x.size(); ++i) x[i] += overtone[i];
            YinDetector yin;
            yin.prepare(44100, size);
            const test::YinPick direct = test::directYin(x.data(), size, size, 44100);
            EXPECT_NEAR(yin.detectHz(x.data(), size), direct.hz, 0.01f) << size << " samples of " << hz << " Hz";
        }
    }
}

// Signals of every kind the analysis meets; each window is checked against
// the direct double loop.
TEST(YinDetector, TransformFormPicksTheSameLagAsTheDirectLoop) {
    const int rate = 48000;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    YinDetector yin;
    yin.prepare(rate, 2048);
    int windows = 0;
    int sameLag = 0;
    int voiced = 0;
    std::vector<float> x(2048);
    // When the detector is voiced, the lag range is rebuilt and its cmnd is picked again. Exact
    // equality pins any disagreement with the direct loop on the difference values. An unvoiced
    // detector leaves fast.tau at −1, which matches an unvoiced direct result.
    auto check = [&](int count) {
        const test::YinPick direct = test::directYin(x.data(), count, 2048, rate);
        const float hz = yin.detectHz(x.data(), count);
        test::YinPick fast;
        if (hz > 0.0f) {
            int tauMin = 0;
            int tauMax = 0;
            // The count is capped at 2048 because the detector examines at most its window.
            test::yinLagRange(rate, std::min(count, 2048), tauMin, tauMax);
            fast = test::pickYinLag(yin.cmnd, rate, tauMin, tauMax);
            ASSERT_EQ(fast.hz, hz) << "the normalisation and pick must be the direct ones";
        }
        ++windows;
        if (fast.tau == direct.tau) {
            ++sameLag;
            if (direct.tau >= 0) ++voiced;
            EXPECT_NEAR(hz, direct.hz, 0.01f) << "window " << windows;
        }
    };
    for (int w = 0; w < 3000; ++w) {
        const int kind = w % 6;
        // f0 is log-uniform from 60 to 1000 Hz, so every octave is drawn about equally often.
        const double f0 = 60.0 * std::pow(1000.0 / 60.0, u(rng));
        const double phase = kTwoPi * u(rng);
        const double amplitude = 0.01 + 0.9 * u(rng);
        int count = 2048;
        for (int i = 0; i < 2048; ++i) {
            const double t = i / static_cast<double>(rate);
            double v = 0.0;
            switch (kind) {
            case 0: v = std::sin(kTwoPi * f0 * t + phase); break;
            case 1: // major triad
                // The ratios are the equal-tempered major third and fifth above f0.
                for (double ratio : {1.0, 1.2599, 1.4983}) v += 0.33 * std::sin(kTwoPi * f0 * ratio * t + phase * ratio);
                break;
            case 2: { // six harmonics with a 5.5 Hz vibrato of ±30 cents (±1.73 %)
                // Differentiating this phase gives an instantaneous frequency of f0 × (1 + 0.0173
                // sin(2π·5.5t)).
                const double ph = kTwoPi * f0 * t - f0 * 0.0173 / 5.5 * std::cos(kTwoPi * 5.5 * t + phase);
                for (int h = 1; h <= 6; ++h) v += std::sin(h * ph) / h;
                v *= 0.4;
                break;
            }
            case 3: v = u(rng) * 2.0 - 1.0; break;                     // white noise
            // Kind 4 falls on w % 12 of 4 or 10, so half of these windows are exact zeros.
            case 4: v = (w % 12 == 4) ? 0.0 : 1e-9 * (u(rng) - 0.5); break; // silence and a whisper of noise
            default: // short windows of a sine with a little noise
                v = std::sin(kTwoPi * f0 * t + phase) + 0.05 * (u(rng) - 0.5);
                // This gives counts from 64 to 1963, which exercises windows shorter than the
                // prepared size.
                count = 64 + static_cast<int>(u(rng) * 1900);
                break;
            }
            x[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * v);
        }
        check(count);
    }
    RecordProperty("windows", windows);
    RecordProperty("same_lag", sameLag);
    RecordProperty("voiced_same_lag", voiced);
    EXPECT_GE(windows, 3000);
    // At least 99.9 % of windows must pick the same lag as the direct loop.
    EXPECT_GE(sameLag * 1000, windows * 999) << sameLag << " of " << windows << " windows";
    EXPECT_GT(voiced, 1200) << "most windows are voiced, so the check means something";
}

} // namespace
} // namespace oxa::dsp
