#include "dsp/chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oxa::dsp {

namespace {
constexpr float kTwoPi = 6.2831855f;

float readInterpolated(const float* line, int n, float pos) noexcept {
    while (pos < 0.0f) pos += static_cast<float>(n);
    const float base = std::floor(pos);
    const int i = static_cast<int>(base) % n;
    const int j = (i + 1) % n;
    const float f = pos - base;
    return line[i] + (line[j] - line[i]) * f;
}
} // namespace

void Chorus::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    const auto n = static_cast<std::size_t>(std::max(64, static_cast<int>(0.05 * sampleRate)));
    left_.assign(n, 0.0f);
    right_.assign(n, 0.0f);
    writePos_ = 0;
    phase_ = 0.0f;
}

void Chorus::setMix(float mix) noexcept {
    mix_ = std::clamp(mix, 0.0f, 1.0f);
    rateHz_ = 0.8f;
    depthMs_ = 8.0f;
}

void Chorus::reset() noexcept {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    writePos_ = 0;
    phase_ = 0.0f;
}

void Chorus::process(float* left, float* right, int frames) noexcept {
    if (left_.empty()) return;
    const int n = lineLength();
    const float fs = static_cast<float>(sampleRate_);
    const float depthSamples = 0.001f * depthMs_ * fs;
    const float baseSamples = 0.012f * fs;
    const float increment = kTwoPi * rateHz_ / fs;
    const float dry = 1.0f - mix_;
    int w = writePos_;
    float phase = phase_;
    for (int i = 0; i < frames; ++i) {
        left_[w] = left[i];
        right_[w] = right[i];
        const float sL = std::sin(phase);
        const float sR = std::sin(phase + 1.7f);
        const float dL = (0.5f * sL + 0.5f) * depthSamples + baseSamples;
        const float dR = (0.5f * sR + 0.5f) * depthSamples + 1.14f * baseSamples;
        const float vL = readInterpolated(left_.data(), n, static_cast<float>(w) - dL);
        const float vR = readInterpolated(right_.data(), n, static_cast<float>(w) - dR);
        left[i] = dry * left[i] + mix_ * vL;
        right[i] = dry * right[i] + mix_ * vR;
        if (++w == n) w = 0;
        phase += increment;
        if (phase > kTwoPi) phase -= kTwoPi;
    }
    writePos_ = w;
    phase_ = phase;
}

} // namespace oxa::dsp
