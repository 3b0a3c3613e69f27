/*
 * Flanger on a StereoLine. prepare sizes the line. process reads a swept tap behind the write
 * position, writes input plus 0.35 of that tap, and blends dry with wet by mix_. The write
 * position and the sweep phase carry over between blocks.
 */
#include "dsp/flanger.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/biquad.h"

namespace oxa::dsp {

namespace {
constexpr float kTwoPi = 6.2831855f;
}

void Flanger::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    // At 48 kHz this is 960 samples, well beyond the longest delay of about 130 samples.
    line_.allocate(std::max(64, static_cast<int>(0.02 * sampleRate)));
    phase_ = 0.0f;
}

void Flanger::setMix(float mix) noexcept {
    mix_ = std::clamp(mix, 0.0f, 0.85f);
}

void Flanger::reset() noexcept {
    line_.clear();
    phase_ = 0.0f;
}

void Flanger::process(float* left, float* right, int frames) noexcept {
    if (line_.empty()) return;
    const int n = lineLength();
    const float fs = static_cast<float>(sampleRate_);
    const float samplesPerMs = 0.001f * fs;
    // (π/2)/fs per sample reaches 2π after 4·fs samples, one cycle in 4 s.
    const float increment = static_cast<float>(std::numbers::pi / 2.0) / fs; // 0.25 Hz
    const float dry = 1.0f - mix_;
    int w = line_.writePos;
    float phase = phase_;
    for (int i = 0; i < frames; ++i) {
        // d sweeps 0.3 … 2.7 ms; at 48 kHz that is 14.4 … 129.6 samples.
        const float d = (1.2f * std::sin(phase) + 1.5f) * samplesPerMs;
        float p = static_cast<float>(w) - d;
        while (p < 0.0f) p += static_cast<float>(n);
        // The modulo sends a position that rounds up to exactly n back to 0.
        const int r = static_cast<int>(p) % n;
        const float vL = line_.left[r];
        const float vR = line_.right[r];
        line_.left[w] = flushTiny(0.35f * vL + left[i]);
        line_.right[w] = flushTiny(0.35f * vR + right[i]);
        left[i] = dry * left[i] + mix_ * vL;
        right[i] = dry * right[i] + mix_ * vR;
        if (++w == n) w = 0;
        phase += increment;
        if (phase > kTwoPi) phase -= kTwoPi;
    }
    line_.writePos = w;
    phase_ = phase;
}

} // namespace oxa::dsp
