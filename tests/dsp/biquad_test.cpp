// Filter designs against the cookbook magnitude responses, measured both from
// the stored coefficients and by running a sine through the section.

#include "dsp/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>

#include "dsp_test_util.h"

namespace oxa::dsp {
namespace {

using test::responseDb;

// The cookbook transfer functions evaluated directly in double precision from
// w0, A and alpha, independent of the coefficient code under test.
double cookbookDb(const std::string& type, double fs, double f0, double gainDb, double q, double f) {
    // Applies the cookbook formulas with A = 10^(gain/40), so +6 dB gives A ≈ 1.413.
    const double w0 = 2.0 * std::numbers::pi * f0 / fs;
    const double c = std::cos(w0), s = std::sin(w0);
    const double a = std::pow(10.0, gainDb / 40.0);
    double b[3], d[3];
    if (type == "highpass") {
        const double al = s / (2 * q);
        b[0] = (1 + c) / 2; b[1] = -(1 + c); b[2] = (1 + c) / 2;
        d[0] = 1 + al; d[1] = -2 * c; d[2] = 1 - al;
    } else if (type == "peaking") {
        const double al = s / (2 * q);
        b[0] = 1 + al * a; b[1] = -2 * c; b[2] = 1 - al * a;
        d[0] = 1 + al / a; d[1] = -2 * c; d[2] = 1 - al / a;
    } else if (type == "bandpass") {
        const double al = s / (2 * q);
        b[0] = al; b[1] = 0; b[2] = -al;
        d[0] = 1 + al; d[1] = -2 * c; d[2] = 1 - al;
    } else {
        // The shelves use a fixed alpha of sin(w0)/2 × √2, so q has no effect for them, just as
        // the shelf designs take no Q.
        const double al = s / 2 * std::sqrt(2.0);
        const double k = 2 * std::sqrt(a) * al;
        // sign is +1 for the low shelf and −1 for the high shelf; any type not named above is
        // treated as a high shelf.
        const double sign = type == "lowshelf" ? 1.0 : -1.0;
        b[0] = a * ((a + 1) - sign * (a - 1) * c + k);
        b[1] = sign * 2 * a * ((a - 1) - sign * (a + 1) * c);
        b[2] = a * ((a + 1) - sign * (a - 1) * c - k);
        d[0] = (a + 1) + sign * (a - 1) * c + k;
        d[1] = -sign * 2 * ((a - 1) + sign * (a + 1) * c);
        d[2] = (a + 1) + sign * (a - 1) * c - k;
    }
    // z1 is e^(−jω) at the probe frequency. H is the ratio of the numerator and denominator
    // polynomials in z1, so no normalisation by d[0] is needed.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
    const std::complex<double> h = (b[0] + b[1] * z1 + b[2] * z1 * z1) / (d[0] + d[1] * z1 + d[2] * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

// Maps the table's type names to the designs under test; any name not listed gets the high shelf.
BiquadCoeffs design(const std::string& type, double fs, double f0, double gainDb, double q) {
    if (type == "highpass") return highpassCoeffs(fs, f0, q);
    if (type == "peaking") return peakingCoeffs(fs, f0, gainDb, q);
    if (type == "bandpass") return bandpassCoeffs(fs, f0, q);
    if (type == "lowshelf") return lowShelfCoeffs(fs, f0, gainDb);
    return highShelfCoeffs(fs, f0, gainDb);
}

// Steady-state gain of a sine through a fresh section.
double measuredDb(const BiquadCoeffs& c, double fs, double hz) {
    Biquad bq;
    bq.setCoeffs(c);
    // One second of samples; only the second half is compared, after the start-up transient has
    // died away.
    const int frames = static_cast<int>(fs); // one second; the last half is measured
    std::vector<float> x = test::sine(hz, fs, frames, 0.5);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = bq.process(x[i]);
    const std::size_t from = x.size() / 2;
    // The ratio of output RMS to input RMS, in dB.
    return test::toDb(test::rms(y, from, y.size()) / test::rms(x, from, x.size()));
}

struct MagnitudeCase {
    const char* type;
    double sampleRate;
    double f0;
    double gainDb;
    double q;
    double probeHz;
    double expectedDb; // the known physical figure at the probe
    double tolDb;      // tolerance on expectedDb
};

// Where a closed-form figure exists (−3.01 dB at a Q 0.707 high-pass corner,
// the full gain at a peak's centre, half the gain at a shelf's corner, 0 dB at
// a band-pass centre) it is the expectation; elsewhere the cookbook response.
constexpr double kCookbook = 1e9;
// Shelf rows carry q = 0 because the shelf designs ignore it.
const MagnitudeCase kMagnitudeCases[] = {
    {"highpass", 48000, 80, 0, 0.707, 80, -3.01, 0.01},
    {"highpass", 48000, 80, 0, 0.707, 40, kCookbook, 0.01},
    {"highpass", 48000, 80, 0, 0.707, 1000, 0.0, 0.01},
    {"highpass", 44100, 200, 0, 0.707, 200, -3.01, 0.01},
    {"highpass", 44100, 200, 0, 0.707, 50, kCookbook, 0.01},
    {"peaking", 48000, 1200, 6, 0.8, 1200, 6.0, 0.01},
    {"peaking", 48000, 1200, -9, 0.8, 1200, -9.0, 0.01},
    {"peaking", 48000, 3500, 1.5, 1.1, 2000, kCookbook, 0.01},
    {"peaking", 22050, 3800, 3, 1.15, 3800, 3.0, 0.01},
    {"peaking", 96000, 1000, 0, 0.7, 5000, 0.0, 0.001},
    {"lowshelf", 48000, 180, 6, 0, 180, 3.0, 0.01},
    {"lowshelf", 48000, 180, 6, 0, 20, 6.0, 0.05},
    {"lowshelf", 44100, 180, -4, 0, 2000, kCookbook, 0.01},
    {"highshelf", 48000, 9000, 6, 0, 9000, 3.0, 0.01},
    {"highshelf", 48000, 9000, 6, 0, 100, 0.0, 0.01},
    {"highshelf", 96000, 11000, 2, 0, 40000, kCookbook, 0.01},
    {"bandpass", 48000, 7000, 0, 2.2, 7000, 0.0, 0.01},
    {"bandpass", 48000, 7000, 0, 2.2, 3000, kCookbook, 0.01},
    {"bandpass", 16000, 3000, 0, 2.2, 3000, 0.0, 0.01},
};

TEST(BiquadDesign, MagnitudeMatchesCookbookAndPhysicalFigures) {
    for (const MagnitudeCase& t : kMagnitudeCases) {
        SCOPED_TRACE(std::string(t.type) + " fs " + std::to_string(t.sampleRate) + " f0 " + std::to_string(t.f0) +
                     " probe " + std::to_string(t.probeHz));
        const BiquadCoeffs c = design(t.type, t.sampleRate, t.f0, t.gainDb, t.q);
        const double reference = cookbookDb(t.type, t.sampleRate, t.f0, t.gainDb, t.q, t.probeHz);
        const double fromCoeffs = responseDb(c, t.sampleRate, t.probeHz);
        const double fromSine = measuredDb(c, t.sampleRate, t.probeHz);
        // The stored float coefficients must match the double-precision reference within 0.005 dB,
        // and the sine run within 0.02 dB.
        EXPECT_NEAR(fromCoeffs, reference, 0.005) << "stored float coefficients";
        EXPECT_NEAR(fromSine, reference, 0.02) << "sine through the section";
        // Checks the independent reference against the physical figure, so a shared mistake in
        // both formulas cannot pass unseen.
        if (t.expectedDb != kCookbook) {
            EXPECT_NEAR(reference, t.expectedDb, t.tolDb) << "physical figure";
        }
    }
}

TEST(BiquadDesign, HighpassStepResponseDecaysToZero) {
    // A high-pass blocks DC; float coefficients leave a residue near −110 dB.
    Biquad bq;
    bq.setCoeffs(highpassCoeffs(48000, 80, 0.707));
    float y = 0.0f;
    // One second of constant input 1.0; the output must settle to nearly zero.
    for (int i = 0; i < 48000; ++i) y = bq.process(1.0f);
    EXPECT_NEAR(y, 0.0f, 1e-5f);
}

TEST(BiquadDesign, FrequencyAndQAreLimitedToUsableRange) {
    struct Case {
        double sampleRate;
        double hz;
        double q;
    };
    // The cases cover frequencies at or above Nyquist, just over 0.45 × fs, zero, negative, NaN
    // and infinity, and Q values of zero, negative, NaN or extremely small.
    const Case cases[] = {
        {16000, 9000, 0.707},  {16000, 11000, 0.707}, {16000, 7000, 2.2},     {22050, 11000, 0.707},
        {16000, 8000, 0.707},  {48000, 30000, 0.707}, {48000, -5, 0.707},     {48000, 0, 0.707},
        {48000, 1000, 0.0},    {48000, 1000, -3.0},   {48000, NAN, NAN},      {48000, INFINITY, 1.0},
        {8000, 1e9, 1e-9},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("fs " + std::to_string(t.sampleRate) + " hz " + std::to_string(t.hz) + " q " +
                     std::to_string(t.q));
        const BiquadCoeffs designs[] = {
            highpassCoeffs(t.sampleRate, t.hz, t.q),       peakingCoeffs(t.sampleRate, t.hz, 12.0, t.q),
            peakingCoeffs(t.sampleRate, t.hz, -12.0, t.q), lowShelfCoeffs(t.sampleRate, t.hz, 6.0),
            highShelfCoeffs(t.sampleRate, t.hz, 6.0),      bandpassCoeffs(t.sampleRate, t.hz, t.q),
        };
        for (const BiquadCoeffs& c : designs) EXPECT_TRUE(test::stable(c)) << c.b0 << " " << c.a1 << " " << c.a2;
        // Whatever was asked for, the frequency used must lie between 10 Hz and 0.45 × fs.
        const double used = usableFilterHz(t.sampleRate, t.hz);
        EXPECT_GE(used, 10.0);
        EXPECT_LE(used, 0.45 * t.sampleRate);
        EXPECT_GE(usableFilterQ(t.q), kMinFilterQ);
    }
    // Within range a frequency is used unchanged; beyond, the design equals the limit's.
    EXPECT_EQ(usableFilterHz(48000, 9000), 9000);
    // 0.45 × 16000 = 7200, so the 9000 Hz request is clamped to 7200.
    EXPECT_EQ(usableFilterHz(16000, 9000), 7200);
    const BiquadCoeffs high = highShelfCoeffs(16000, 9000, 6.0);
    const BiquadCoeffs limit = highShelfCoeffs(16000, 7200, 6.0);
    // Equal coefficients show the frequency is clamped before the design is computed.
    EXPECT_EQ(high.b0, limit.b0);
    EXPECT_EQ(high.a1, limit.a1);
}

TEST(Biquad, StateBelowFlushThresholdBecomesZero) {
    Biquad bq;
    bq.setCoeffs(lowShelfCoeffs(48000, 180, 3.0));
    bq.process(1e-3f);
    // The loop stops once both states are zero, or after 200000 samples if they never reach zero.
    // State left to decay without being flushed to zero would end the loop at the limit with
    // non-zero values.
    for (int i = 0; i < 200000 && (bq.z1 != 0.0f || bq.z2 != 0.0f); ++i) bq.process(0.0f);
    EXPECT_EQ(bq.z1, 0.0f);
    EXPECT_EQ(bq.z2, 0.0f);
}

} // namespace
} // namespace oxa::dsp
