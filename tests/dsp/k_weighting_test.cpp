#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/k_weighting.h"

namespace oxa::dsp {
namespace {

// At 48 kHz the design gives the coefficients printed in ITU-R BS.1770-4.
TEST(KWeighting, At48kHzGivesTheStandardsCoefficients) {
    const auto s = kWeightingSections(48000.0);
    EXPECT_NEAR(s[0].b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR(s[0].b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR(s[0].b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR(s[0].a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR(s[0].a2, 0.73248077421585, 1e-9);
    EXPECT_DOUBLE_EQ(s[1].b0, 1.0);
    EXPECT_DOUBLE_EQ(s[1].b1, -2.0);
    EXPECT_DOUBLE_EQ(s[1].b2, 1.0);
    EXPECT_NEAR(s[1].a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR(s[1].a2, 0.99007225036621, 1e-9);
}

// The gain of the filter for a steady sine, in dB, measured from the mean
// square of its output after the filter settled.
double sineGainDb(double sampleRate, double hz) {
    KWeightingFilter filter;
    filter.prepare(sampleRate);
    const int settle = static_cast<int>(sampleRate); // 1 s: the 38 Hz high-pass rings for a while
    const int measure = static_cast<int>(sampleRate);
    std::vector<float> x(static_cast<std::size_t>(settle + measure));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / sampleRate));
    filter.sumOfSquares(x.data(), settle);
    const double meanSquare = filter.sumOfSquares(x.data() + settle, measure) / measure;
    return 10.0 * std::log10(meanSquare / 0.125);
}

// The response of the standard's published 48 kHz filter at hz, in dB.
double publishedGainDb(double hz) {
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / 48000.0); // z^-1
    auto section = [&](double b0, double b1, double b2, double a1, double a2) {
        return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    };
    const std::complex<double> h = section(1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                           0.73248077421585) *
                                   section(1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
    return 20.0 * std::log10(std::abs(h));
}

// The curve is the same at every sample rate (the prototype is analog): at
// 44.1, 48, 96 and 192 kHz a sine gains what the published 48 kHz filter
// gives it, within 0.05 dB up to 15 kHz (the high-pass keeps the published
// numerator 1, -2, 1 at every rate, whose gain grows by 0.03 dB at 192 kHz);
// a 997 Hz sine gains the 0.691 dB that the loudness formula takes off again.
TEST(KWeighting, TheCurveIsTheSameAtEveryRate) {
    EXPECT_NEAR(publishedGainDb(997.0), 0.691, 0.005);
    for (double hz : {20.0, 40.0, 100.0, 500.0, 997.0, 1681.0, 3000.0, 10000.0, 15000.0}) {
        for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
            EXPECT_NEAR(sineGainDb(rate, hz), publishedGainDb(hz), 0.05) << hz << " Hz at " << rate << " Hz";
        }
    }
}

TEST(KWeighting, BlockSizeDoesNotMatterAndNonFiniteSamplesCountAsZero) {
    std::vector<float> x(9600);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)) * 0.3);
    KWeightingFilter whole;
    whole.prepare(44100.0);
    const double expected = whole.sumOfSquares(x.data(), static_cast<int>(x.size()));
    KWeightingFilter pieces;
    pieces.prepare(44100.0);
    double sum = 0.0;
    for (std::size_t at = 0; at < x.size(); at += 61)
        sum += pieces.sumOfSquares(x.data() + at, static_cast<int>(std::min<std::size_t>(61, x.size() - at)));
    EXPECT_NEAR(sum, expected, expected * 1e-12);

    std::vector<float> poisoned = x;
    poisoned[100] = INFINITY;
    poisoned[200] = NAN;
    std::vector<float> zeroed = x;
    zeroed[100] = zeroed[200] = 0.0f;
    KWeightingFilter a, b;
    a.prepare(44100.0);
    b.prepare(44100.0);
    EXPECT_EQ(a.sumOfSquares(poisoned.data(), 9600), b.sumOfSquares(zeroed.data(), 9600));
}

} // namespace
} // namespace oxa::dsp
