/*
 * Signal helpers shared by the DSP tests. They cover a sine generator starting at phase zero, RMS
 * and peak over half-open index ranges, and decibel conversion. They also give the magnitude
 * response and stability check of a biquad's stored coefficients, and an element-wise comparison
 * that reports the first mismatch. kRates lists the sample rates that the tests sweep.
 */
#pragma once
// Signal helpers shared by the DSP tests.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "dsp/biquad.h"

namespace oxa::dsp::test {

// Sample i holds amplitude·sin(2π·hz·i/sampleRate), so sample 0 is always 0.
inline std::vector<float> sine(double hz, double sampleRate, int frames, double amplitude = 1.0) {
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        out[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / sampleRate));
    }
    return out;
}

// Covers [from, to), and the caller must keep from below to, since an empty range divides zero by
// zero.
inline double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// An empty range gives 0.
inline double peakAbs(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double p = 0.0;
    for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(static_cast<double>(x[i])));
    return p;
}

// A gain of 0 gives −infinity and a negative gain gives NaN.
inline double toDb(double gain) { return 20.0 * std::log10(gain); }

// Magnitude in dB of a section's stored coefficients at hz.
inline double responseDb(const BiquadCoeffs& c, double sampleRate, double hz) {
    // z1 is z^-1 on the unit circle at hz. The denominator takes a0 as 1, so the coefficients must
    // already be normalised.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = static_cast<double>(c.b0) + static_cast<double>(c.b1) * z1 +
                                     static_cast<double>(c.b2) * z2;
    const std::complex<double> den = 1.0 + static_cast<double>(c.a1) * z1 + static_cast<double>(c.a2) * z2;
    return toDb(std::abs(num / den));
}

// A section is stable when both poles lie inside the unit circle.
inline bool stable(const BiquadCoeffs& c) {
    // These are the stability-triangle conditions on a1 and a2, and any non-finite coefficient
    // counts as unstable.
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) &&
           std::isfinite(c.a2) && std::fabs(c.a2) < 1.0f && std::fabs(c.a1) < 1.0f + c.a2;
}

inline bool allFinite(const std::vector<float>& x) {
    for (float v : x) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// First index where a and b differ by more than tolerance, or -1.
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b, float tolerance = 0.0f) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Written as !(… <= tolerance) so that a NaN on either side counts as a difference.
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return static_cast<long>(i);
    }
    // When one vector is a prefix of the other, the shorter length is reported as the first
    // differing index.
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

inline constexpr double kRates[] = {16000.0, 22050.0, 44100.0, 48000.0, 96000.0};

} // namespace oxa::dsp::test
