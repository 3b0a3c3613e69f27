// The windowed-sinc resampler (the one of builds without libsoxr) measured on
// sines: gain in the passband, what is left besides the tone (images, aliases,
// rounding), tones above the lower Nyquist frequency removed. Where libsoxr is
// built too, it is measured on the same signals and must meet the same marks,
// and the two outputs must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/resampler.h"
#include "dsp/sinc_resampler.h"

namespace oxa::dsp {
namespace {

constexpr double amplitude = 0.5;

AudioBuffer monoSine(int rate, int frames, double hz) {
    AudioBuffer b;
    b.sampleRate = rate;
    b.channels = 1;
    b.frames = frames;
    b.samples.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        b.samples[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
    return b;
}

struct ToneFit {
    double gainDb = 0;     // fitted tone's amplitude against the input's
    double residualDb = 0; // RMS of everything else, dB below the input's amplitude
    double rmsDb = 0;      // RMS of the whole window against the input's amplitude
};

// Least-squares fit of a sine and cosine at `hz` over the middle half of the
// output (away from the edges, where the signal starts and stops).
ToneFit fitTone(const AudioBuffer& out, double hz) {
    const int begin = out.frames / 4, end = out.frames * 3 / 4;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0, yy = 0;
    for (int i = begin; i < end; ++i) {
        const double phase = 2 * std::numbers::pi * hz * i / out.sampleRate;
        const double s = std::sin(phase), c = std::cos(phase), y = out.samples[static_cast<std::size_t>(i)];
        ss += s * s, sc += s * c, cc += c * c, ys += y * s, yc += y * c, yy += y * y;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double residual = 0;
    for (int i = begin; i < end; ++i) {
        const double phase = 2 * std::numbers::pi * hz * i / out.sampleRate;
        const double e = out.samples[static_cast<std::size_t>(i)] - a * std::sin(phase) - b * std::cos(phase);
        residual += e * e;
    }
    const int n = end - begin;
    auto db = [](double x) { return 20 * std::log10(std::max(x, 1e-20)); };
    return {db(std::hypot(a, b) / amplitude), db(std::sqrt(residual / n) / amplitude),
            db(std::sqrt(yy / n) / amplitude)};
}

struct RatePair {
    int from, to;
};
// Common pairs both ways, large ratios, and an odd pair whose exact polyphase
// table would be too large (the interpolated kernel).
const RatePair ratePairs[] = {{44100, 48000}, {48000, 44100}, {22050, 96000}, {96000, 48000},
                              {8000, 48000},  {48000, 8000},  {44100, 47999}};

using Resample = AudioBuffer (*)(AudioBuffer, int);
struct Converter {
    const char* name;
    Resample convert;
};

std::vector<Converter> converters() {
    std::vector<Converter> list{{"sinc", &sincResampleTo}};
#if defined(OXA_HAVE_SOXR)
    list.push_back({"libsoxr", &resampleTo});
#endif
    return list;
}

std::string label(const Converter& c, const RatePair& r, double hz) {
    return std::string(c.name) + " " + std::to_string(r.from) + " -> " + std::to_string(r.to) + " at " +
           std::to_string(hz) + " Hz";
}

// Up to 0.9 × the lower Nyquist frequency: the tone keeps its level within
// 0.1 dB and everything else stays 100 dB below it.
TEST(SincResampler, PassbandIsFlatAndCleanToNineTenthsOfNyquist) {
    for (const Converter& converter : converters())
        for (const RatePair& rates : ratePairs) {
            const double lowerNyquist = 0.5 * std::min(rates.from, rates.to);
            for (const double share : {0.01, 0.25, 0.5, 0.75, 0.9}) {
                const double hz = share * lowerNyquist;
                SCOPED_TRACE(label(converter, rates, hz));
                const ToneFit fit = fitTone(converter.convert(monoSine(rates.from, rates.from / 2, hz), rates.to), hz);
                EXPECT_NEAR(fit.gainDb, 0.0, 0.1);
                EXPECT_LT(fit.residualDb, -100.0);
            }
        }
}

// Converting down, a tone between the new and the old Nyquist frequency would
// fold back into the band; it comes out at least 100 dB down.
TEST(SincResampler, TonesAboveTheNewNyquistAreRemoved) {
    for (const Converter& converter : converters())
        for (const RatePair& rates : ratePairs) {
            if (rates.to >= rates.from) continue;
            const double newNyquist = 0.5 * rates.to;
            for (const double share : {1.02, 1.3}) {
                const double hz = share * newNyquist;
                if (hz > 0.95 * 0.5 * rates.from) continue;
                SCOPED_TRACE(label(converter, rates, hz));
                const AudioBuffer out = converter.convert(monoSine(rates.from, rates.from / 2, hz), rates.to);
                EXPECT_LT(fitTone(out, 0.5 * newNyquist).rmsDb, -100.0);
            }
        }
}

#if defined(OXA_HAVE_SOXR)
// A chord of passband tones through both: the same samples to about 80 dB
// (what is left is the two filters' slightly different passband ripple).
TEST(SincResampler, AgreesWithLibsoxrOnPassbandSignals) {
    for (const RatePair& rates : ratePairs) {
        SCOPED_TRACE(std::to_string(rates.from) + " -> " + std::to_string(rates.to));
        const double lowerNyquist = 0.5 * std::min(rates.from, rates.to);
        AudioBuffer chord = monoSine(rates.from, rates.from / 2, 0.05 * lowerNyquist);
        for (const double share : {0.31, 0.62, 0.85}) {
            const AudioBuffer tone = monoSine(rates.from, rates.from / 2, share * lowerNyquist);
            for (std::size_t i = 0; i < chord.samples.size(); ++i) chord.samples[i] = 0.25f * (chord.samples[i] + tone.samples[i]);
        }
        const AudioBuffer ours = sincResampleTo(chord, rates.to);
        const AudioBuffer soxr = resampleTo(chord, rates.to);
        ASSERT_EQ(ours.frames, soxr.frames);
        double diff = 0;
        int worst = 0;
        double worstDiff = 0;
        for (int i = ours.frames / 8; i < ours.frames * 7 / 8; ++i) {
            const double d = std::fabs(ours.samples[static_cast<std::size_t>(i)] - soxr.samples[static_cast<std::size_t>(i)]);
            diff = std::max(diff, d);
            if (d > worstDiff) worstDiff = d, worst = i;
        }
        EXPECT_LT(20 * std::log10(diff / amplitude), -75.0) << "largest difference at frame " << worst;
    }
}
#endif

} // namespace
} // namespace oxa::dsp
