/*
 * Runs a stereo chorus. Process writes each frame into the two lines, then reads each channel back
 * through an LFO-swept delay, interpolated between neighbouring samples, and crossfades it with
 * the dry input. Prepare must come first: it sizes the lines, and process returns early while they
 * are empty. The LFO phase carries over between blocks.
 */
#include "dsp/chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oxa::dsp {

namespace {
constexpr float kTwoPi = 6.2831855f;

// pos is measured from the start of the line, so a read behind write position 0 comes in negative
// and is wrapped by whole line lengths. The blend goes from sample i towards the newer sample i+1
// by the fraction f.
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
    line_.allocate(std::max(64, static_cast<int>(0.05 * sampleRate)));
    phase_ = 0.0f;
}

void Chorus::setMix(float mix) noexcept {
    mix_ = std::clamp(mix, 0.0f, 1.0f);
    rateHz_ = 0.8f;
    depthMs_ = 8.0f;
}

void Chorus::reset() noexcept {
    line_.clear();
    phase_ = 0.0f;
}

void Chorus::process(float* left, float* right, int frames) noexcept {
    if (line_.empty()) return;
    const int n = lineLength();
    const float fs = static_cast<float>(sampleRate_);
    // At 48000 Hz the depth is 384 samples and the base 576. The left read therefore sweeps 576 …
    // 960 samples behind the write and the right 656.64 … 1040.64, inside a 2400-sample line.
    const float depthSamples = 0.001f * depthMs_ * fs;
    const float baseSamples = 0.012f * fs;
    const float increment = kTwoPi * rateHz_ / fs;
    const float dry = 1.0f - mix_;
    int w = line_.writePos;
    float phase = phase_;
    for (int i = 0; i < frames; ++i) {
        line_.left[w] = left[i];
        line_.right[w] = right[i];
        const float sL = std::sin(phase);
        const float sR = std::sin(phase + 1.7f);
        const float dL = (0.5f * sL + 0.5f) * depthSamples + baseSamples;
        const float dR = (0.5f * sR + 0.5f) * depthSamples + 1.14f * baseSamples;
        const float vL = readInterpolated(line_.left.data(), n, static_cast<float>(w) - dL);
        const float vR = readInterpolated(line_.right.data(), n, static_cast<float>(w) - dR);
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
