/*
 * Computes second-order filter coefficients from sample rate, frequency, Q and gain. Each maker
 * first forces its inputs into usable ranges (frequency inside angleOf, Q and gain through their
 * helpers), builds six raw coefficients, and hands them to normalised, which divides five of them
 * by a0 and narrows them to float.
 */
#include "dsp/biquad.h"

#include <algorithm>
#include <numbers>

namespace oxa::dsp {

namespace {

struct Angle {
    double c; // cos w0
    double s; // sin w0
};

Angle angleOf(double sampleRate, double hz) noexcept {
    const double w0 = 2.0 * std::numbers::pi * usableFilterHz(sampleRate, hz) / sampleRate;
    return {std::cos(w0), std::sin(w0)};
}

double usableGainDb(double gainDb) noexcept {
    // NaN is caught first because std::clamp passes NaN through; it becomes 0 dB, which makes
    // peaking and shelf filters pass signal unchanged.
    if (std::isnan(gainDb)) return 0.0;
    return std::clamp(gainDb, -kMaxFilterGainDb, kMaxFilterGainDb);
}

BiquadCoeffs normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept {
    return {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b2 / a0),
            static_cast<float>(a1 / a0), static_cast<float>(a2 / a0)};
}

} // namespace

double usableFilterHz(double sampleRate, double hz) noexcept {
    // highHz is kept at least kMinFilterHz so the clamp bounds stay ordered even at very low
    // sample rates.
    const double highHz = std::max(kMinFilterHz, kMaxFilterFraction * sampleRate);
    if (std::isnan(hz)) return kMinFilterHz;
    return std::clamp(hz, kMinFilterHz, highHz);
}

double usableFilterQ(double q) noexcept {
    // Checked first since std::max(NaN, kMinFilterQ) returns NaN.
    if (std::isnan(q)) return kMinFilterQ;
    return std::max(q, kMinFilterQ);
}

BiquadCoeffs highpassCoeffs(double sampleRate, double hz, double q) noexcept {
    const auto [c, s] = angleOf(sampleRate, hz);
    const double alpha = s / (2.0 * usableFilterQ(q));
    // The three numerator terms sum to zero, so the response is zero at DC.
    return normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

BiquadCoeffs peakingCoeffs(double sampleRate, double hz, double gainDb, double q) noexcept {
    const auto [c, s] = angleOf(sampleRate, hz);
    // a is the square root of the linear gain: +6 dB gives a ≈ 1.41; at 0 dB a is 1, the numerator
    // equals the denominator and the filter passes signal unchanged.
    const double a = std::pow(10.0, usableGainDb(gainDb) / 40.0);
    const double alpha = s / (2.0 * usableFilterQ(q));
    return normalised(1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
}

BiquadCoeffs lowShelfCoeffs(double sampleRate, double hz, double gainDb) noexcept {
    const auto [c, s] = angleOf(sampleRate, hz);
    const double a = std::pow(10.0, usableGainDb(gainDb) / 40.0);
    // Equals s / (2Q) with Q fixed at 1/√2.
    const double alpha = s / 2.0 * std::sqrt(2.0);
    const double k = 2.0 * std::sqrt(a) * alpha;
    return normalised(a * ((a + 1.0) - (a - 1.0) * c + k), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                      a * ((a + 1.0) - (a - 1.0) * c - k), (a + 1.0) + (a - 1.0) * c + k,
                      -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - k);
}

BiquadCoeffs highShelfCoeffs(double sampleRate, double hz, double gainDb) noexcept {
    const auto [c, s] = angleOf(sampleRate, hz);
    const double a = std::pow(10.0, usableGainDb(gainDb) / 40.0);
    const double alpha = s / 2.0 * std::sqrt(2.0);
    const double k = 2.0 * std::sqrt(a) * alpha;
    return normalised(a * ((a + 1.0) + (a - 1.0) * c + k), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                      a * ((a + 1.0) + (a - 1.0) * c - k), (a + 1.0) - (a - 1.0) * c + k,
                      2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - k);
}

BiquadCoeffs bandpassCoeffs(double sampleRate, double hz, double q) noexcept {
    const auto [c, s] = angleOf(sampleRate, hz);
    const double alpha = s / (2.0 * usableFilterQ(q));
    // b0 = alpha, b1 = 0, b2 = -alpha put zeros at DC and at half the sample rate.
    return normalised(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

} // namespace oxa::dsp
