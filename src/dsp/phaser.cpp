/*
 * Runs the phaser's sweep: per frame a sine LFO sets a sweep frequency, each of four cascaded
 * all-pass stages per channel gets a new coefficient from a multiple of it, and the output blends
 * dry input with the cascade. The phase carries over between calls in phase_.
 */
#include "dsp/phaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oxa::dsp {

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr double kStageMultipliers[4] = {1.0, 1.3, 1.7, 2.1};

// Bilinear first-order all-pass: t = tan(π·f/fs) at the frequency usableFilterHz allows, a = −(1 −
// t)/(1 + t).
float allpassCoefficient(double sampleRate, double breakHz) noexcept {
    const double t = std::tan(std::numbers::pi * usableFilterHz(sampleRate, breakHz) / sampleRate);
    return static_cast<float>(-(1.0 - t) / (1.0 + t));
}
} // namespace

BiquadCoeffs firstOrderAllpassCoeffs(double sampleRate, double breakHz) noexcept {
    const float a = allpassCoefficient(sampleRate, breakHz);
    return {a, 1.0f, 0.0f, a, 0.0f};
}

void Phaser::prepare(double sampleRate) noexcept {
    sampleRate_ = sampleRate;
    const BiquadCoeffs c = firstOrderAllpassCoeffs(sampleRate, 800.0);
    for (int k = 0; k < 4; ++k) {
        left_[k].setCoeffs(c);
        right_[k].setCoeffs(c);
    }
    phase_ = 0.0f;
}

void Phaser::setMix(float mix) noexcept {
    mix_ = std::clamp(mix, 0.0f, 1.0f);
}

void Phaser::reset() noexcept {
    for (int k = 0; k < 4; ++k) {
        left_[k].reset();
        right_[k].reset();
    }
    phase_ = 0.0f;
}

void Phaser::process(float* left, float* right, int frames) noexcept {
    // 2.5132742 is 2π × 0.4, so the phase completes one cycle every 2.5 s.
    const float increment = 2.5132742f / static_cast<float>(sampleRate_); // 0.4 Hz
    const float dry = 1.0f - mix_;
    float phase = phase_;
    for (int i = 0; i < frames; ++i) {
        // The sine is mapped to 0 … 1, giving 200 Hz at phase 3π/2 and 1600 Hz at π/2; the fourth
        // stage then reaches 2.1 × 1600 = 3360 Hz.
        const float sweepHz = (0.5f * std::sin(phase) + 0.5f) * 1400.0f + 200.0f;
        float xL = left[i];
        float xR = right[i];
        for (int k = 0; k < 4; ++k) {
            const float a = allpassCoefficient(sampleRate_, kStageMultipliers[k] * sweepHz);
            // Only b0 and a1 change here; b1 = 1 comes from prepare, which must therefore run
            // before process.
            left_[k].b0 = a;
            left_[k].a1 = a;
            right_[k].b0 = a;
            right_[k].a1 = a;
            xL = left_[k].process(xL);
            xR = right_[k].process(xR);
        }
        left[i] = dry * left[i] + mix_ * xL;
        right[i] = dry * right[i] + mix_ * xR;
        phase += increment;
        if (phase > kTwoPi) phase -= kTwoPi;
    }
    phase_ = phase;
}

} // namespace oxa::dsp
