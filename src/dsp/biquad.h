#pragma once
// One second-order filter section (transposed direct form II) and the five
// filter designs of the equalisers, the de-esser, the enhancer and the delay
// feedback path. (The loudness meter's K-weighting is dsp/k_weighting.h.)
//
// Designs are pure functions: they take the sample rate and the settings,
// work in double precision and return float coefficients already divided by
// a0. Every design first brings its frequency into 10 Hz … 0.45 × sample rate
// and its Q to at least kMinFilterQ, so that no stored setting and no device
// rate (a 9000 Hz shelf at 16000 Hz, say) can produce an unstable section.

#include <cmath>

namespace oxa::dsp {

// Recursive state below this magnitude is set to 0: it keeps denormals out of
// the feedback paths without touching processor flags.
inline constexpr float kFlushThreshold = 1e-20f;

inline float flushTiny(float x) noexcept {
    return std::fabs(x) < kFlushThreshold ? 0.0f : x;
}

// The same value as flushTiny, computed with a branch that is almost never
// taken (the empty volatile statement keeps the compiler from turning it into
// a mask): a recursion such as an envelope then does not wait for the
// comparison. For loops whose values are rarely tiny.
inline float flushTinyRarely(float x) noexcept {
    if (std::fabs(x) < kFlushThreshold) [[unlikely]] {
#if defined(__GNUC__)
        __asm__ volatile("");
#endif
        return 0.0f;
    }
    return x;
}

inline constexpr double kMinFilterHz = 10.0;
inline constexpr double kMaxFilterFraction = 0.45; // of the sample rate
inline constexpr double kMinFilterQ = 0.05;
inline constexpr double kMaxFilterGainDb = 60.0;

struct BiquadCoeffs {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

// The frequency a design actually uses: within 10 Hz … 0.45 × sampleRate
// (a non-finite value falls to the nearer end; NaN to the low end).
double usableFilterHz(double sampleRate, double hz) noexcept;
// The Q a design actually uses: at least kMinFilterQ (NaN gives the minimum).
double usableFilterQ(double q) noexcept;

// Cookbook designs. Shelves use shelf slope 1.
BiquadCoeffs highpassCoeffs(double sampleRate, double hz, double q) noexcept;
BiquadCoeffs peakingCoeffs(double sampleRate, double hz, double gainDb, double q) noexcept;
BiquadCoeffs lowShelfCoeffs(double sampleRate, double hz, double gainDb) noexcept;
BiquadCoeffs highShelfCoeffs(double sampleRate, double hz, double gainDb) noexcept;
// Band-pass with 0 dB gain at the centre.
BiquadCoeffs bandpassCoeffs(double sampleRate, double hz, double q) noexcept;

struct Biquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;

    void setCoeffs(const BiquadCoeffs& c) noexcept {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }
    void reset() noexcept {
        z1 = 0.0f;
        z2 = 0.0f;
    }
    // Audio thread.
    float process(float x) noexcept {
        const float y = b0 * x + z1;
        z1 = flushTiny(b1 * x - a1 * y + z2);
        z2 = flushTiny(b2 * x - a2 * y);
        return y;
    }
};

} // namespace oxa::dsp
