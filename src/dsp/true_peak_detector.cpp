#include "dsp/true_peak_detector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace oxa::dsp {

namespace {

// Kaiser window parameter: stop band near 70 dB, a transition band that keeps
// the response flat within 0.1 dB to about 0.7 × the input's Nyquist frequency.
constexpr double kKaiserBeta = 7.0;

double besselI0(double x) noexcept {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

} // namespace

void TruePeakDetector::prepare(double sampleRate) noexcept {
    factor_ = sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;
    // The prototype low-pass at the oversampled rate: a sinc with zeros at
    // every factor-th tap, centred on a tap, so that phase 0 is the input
    // delayed by kTapsPerPhase / 2 frames.
    const int taps = factor_ * kTapsPerPhase;
    const double centre = taps / 2.0;
    const double norm = besselI0(kKaiserBeta);
    for (auto& phase : phases_) phase.fill(0.0f);
    for (int p = 0; p < factor_; ++p) {
        double sum = 0.0;
        std::array<double, kTapsPerPhase> h{};
        for (int k = 0; k < kTapsPerPhase; ++k) {
            const double m = k * factor_ + p - centre; // in oversampled frames from the centre
            const double x = M_PI * m / factor_;
            const double sinc = m == 0.0 ? 1.0 : std::sin(x) / x;
            const double r = m / centre;
            const double window = std::fabs(r) < 1.0 ? besselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / norm : 0.0;
            h[static_cast<std::size_t>(k)] = sinc * window;
            sum += sinc * window;
        }
        // Each phase passes a constant unchanged.
        for (int k = 0; k < kTapsPerPhase; ++k)
            phases_[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] =
                static_cast<float>(h[static_cast<std::size_t>(k)] / sum);
    }
    reset();
}

void TruePeakDetector::reset() noexcept {
    history_.fill(0.0f);
    writePos_ = 0;
}

float TruePeakDetector::process(const float* x, int frames) noexcept {
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float in = std::fabs(x[i]) <= FLT_MAX ? x[i] : 0.0f;
        writePos_ = writePos_ == 0 ? kTapsPerPhase - 1 : writePos_ - 1;
        history_[static_cast<std::size_t>(writePos_)] = in;
        history_[static_cast<std::size_t>(writePos_ + kTapsPerPhase)] = in;
        // history_[writePos_ + k] is the input k frames back.
        const float* window = history_.data() + writePos_;
        for (int p = 0; p < factor_; ++p) {
            const auto& h = phases_[static_cast<std::size_t>(p)];
            float y = 0.0f;
            for (int k = 0; k < kTapsPerPhase; ++k) y += h[static_cast<std::size_t>(k)] * window[k];
            peak = std::max(peak, std::fabs(y));
        }
    }
    return peak;
}

} // namespace oxa::dsp
