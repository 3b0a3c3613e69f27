#include "dsp/k_weighting.h"

#include <cfloat>
#include <cmath>

namespace oxa::dsp {

namespace {

// The analog prototype of the two sections: the frequencies, Q and gains
// that give the standard's published 48 kHz coefficients.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfBandExponent = 0.4996667741545416; // Vb = Vh ^ this
constexpr double kHighpassHz = 38.13547087602444;
constexpr double kHighpassQ = 0.5003270373238773;

// Keeps denormals out of the recursion after long silence.
constexpr double kFlushBelow = 1e-30;

double flushed(double x) noexcept { return std::fabs(x) < kFlushBelow ? 0.0 : x; }

} // namespace

std::array<KWeightingSection, 2> kWeightingSections(double sampleRate) noexcept {
    std::array<KWeightingSection, 2> s{};
    {
        const double k = std::tan(M_PI * kShelfHz / sampleRate);
        const double vh = std::pow(10.0, kShelfGainDb / 20.0);
        const double vb = std::pow(vh, kShelfBandExponent);
        const double a0 = 1.0 + k / kShelfQ + k * k;
        s[0].b0 = (vh + vb * k / kShelfQ + k * k) / a0;
        s[0].b1 = 2.0 * (k * k - vh) / a0;
        s[0].b2 = (vh - vb * k / kShelfQ + k * k) / a0;
        s[0].a1 = 2.0 * (k * k - 1.0) / a0;
        s[0].a2 = (1.0 - k / kShelfQ + k * k) / a0;
    }
    {
        // The standard's high-pass keeps b = (1, -2, 1): its gain at high
        // frequencies is slightly above 1, as at 48 kHz.
        const double k = std::tan(M_PI * kHighpassHz / sampleRate);
        const double a0 = 1.0 + k / kHighpassQ + k * k;
        s[1].b0 = 1.0;
        s[1].b1 = -2.0;
        s[1].b2 = 1.0;
        s[1].a1 = 2.0 * (k * k - 1.0) / a0;
        s[1].a2 = (1.0 - k / kHighpassQ + k * k) / a0;
    }
    return s;
}

void KWeightingFilter::prepare(double sampleRate) noexcept {
    sections_ = kWeightingSections(sampleRate);
    reset();
}

void KWeightingFilter::reset() noexcept { state_.fill(0.0); }

double KWeightingFilter::sumOfSquares(const float* x, int frames) noexcept {
    const KWeightingSection& s0 = sections_[0];
    const KWeightingSection& s1 = sections_[1];
    double z1 = state_[0], z2 = state_[1], w1 = state_[2], w2 = state_[3];
    double sum = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double in = std::fabs(x[i]) <= FLT_MAX ? static_cast<double>(x[i]) : 0.0;
        const double shelved = s0.b0 * in + z1;
        z1 = s0.b1 * in - s0.a1 * shelved + z2;
        z2 = s0.b2 * in - s0.a2 * shelved;
        const double y = s1.b0 * shelved + w1;
        w1 = s1.b1 * shelved - s1.a1 * y + w2;
        w2 = s1.b2 * shelved - s1.a2 * y;
        sum += y * y;
    }
    state_ = {flushed(z1), flushed(z2), flushed(w1), flushed(w2)};
    return sum;
}

} // namespace oxa::dsp
