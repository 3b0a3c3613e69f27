#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/true_peak_detector.h"

namespace oxa::dsp {
namespace {

std::vector<float> sineOf(double rate, double hz, double amplitude, double phase, int frames) {
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / rate + phase));
    return x;
}

// The peak read from x[skip …) after x[0 … skip) went through unread (an
// abrupt start rings in any interpolator), in blocks of `block` frames.
float peakOf(double rate, const std::vector<float>& x, int block, std::size_t skip = 0) {
    TruePeakDetector d;
    d.prepare(rate);
    d.process(x.data(), static_cast<int>(skip));
    float peak = 0.0f;
    for (std::size_t at = skip; at < x.size(); at += static_cast<std::size_t>(block))
        peak = std::max(peak, d.process(x.data() + at, static_cast<int>(std::min<std::size_t>(block, x.size() - at))));
    return peak;
}

// A steady sine's true peak is the largest magnitude the sine itself has at
// the oversampled instants (4 per frame below 96 kHz, 2 below 192 kHz): its
// amplitude when a crest falls on one of them, up to 0.7 dB less near the
// Nyquist frequency. The detector reads that within 0.1 dB up to 0.75 × the
// Nyquist frequency and is never below the sample peak, whatever the block size.
TEST(TruePeakDetector, ASinesTruePeakIsItsValueAtTheOversampledInstants) {
    struct Row {
        double rate;
        double hz;
        double phase;
    };
    for (const Row& r : {Row{48000, 12000, M_PI / 4}, Row{44100, 11025, M_PI / 4}, Row{48000, 997, 0.3},
                         Row{48000, 8000, 0.0}, Row{48000, 16000, 1.0}, Row{44100, 15000, 2.0},
                         Row{48000, 18000, 0.4}, Row{96000, 24000, M_PI / 4}, Row{96000, 33000, 0.5},
                         Row{192000, 1000, 0.1}, Row{22050, 7000, 0.7}}) {
        const double amplitude = 0.5;
        const int frames = static_cast<int>(r.rate); // 1 s: every position of the crests
        const std::size_t skip = 2000;
        const std::vector<float> x = sineOf(r.rate, r.hz, amplitude, r.phase, frames);
        const int factor = r.rate < 96000 ? 4 : r.rate < 192000 ? 2 : 1;
        double ideal = 0.0;
        for (int i = static_cast<int>(skip); i < frames; ++i)
            for (int p = 0; p < factor; ++p)
                ideal = std::max(ideal, std::fabs(amplitude * std::sin(2.0 * M_PI * r.hz * (i + double(p) / factor) / r.rate + r.phase)));
        for (int block : {1, 61, 4096}) {
            const float peak = peakOf(r.rate, x, block, skip);
            EXPECT_NEAR(20.0 * std::log10(peak / ideal), 0.0, 0.1)
                << r.hz << " Hz at " << r.rate << " Hz, block " << block << ": read " << peak << ", the sine "
                << ideal;
        }
        float samplePeak = 0.0f;
        for (std::size_t i = skip; i < x.size(); ++i) samplePeak = std::max(samplePeak, std::fabs(x[i]));
        EXPECT_GE(peakOf(r.rate, x, 512, skip), samplePeak);
    }
}

TEST(TruePeakDetector, OversamplesToAtLeast192kHz) {
    TruePeakDetector d;
    for (auto [rate, factor] : {std::pair{44100.0, 4}, std::pair{48000.0, 4}, std::pair{88200.0, 4},
                                std::pair{96000.0, 2}, std::pair{192000.0, 1}}) {
        d.prepare(rate);
        EXPECT_EQ(d.factor(), factor) << rate;
    }
}

// A lone click's true peak is the click itself (the filter's centre tap is
// 1), and a non-finite sample counts as 0.
TEST(TruePeakDetector, AClickReadsItsOwnHeightAndNonFiniteSamplesCountAsZero) {
    std::vector<float> x(100, 0.0f);
    x[40] = -0.7f;
    EXPECT_NEAR(peakOf(48000, x, 100), 0.7f, 1e-6f);
    x[40] = NAN;
    x[50] = INFINITY;
    EXPECT_EQ(peakOf(48000, x, 100), 0.0f);
}

} // namespace
} // namespace oxa::dsp
