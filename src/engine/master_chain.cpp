#include "engine/master_chain.h"

#include <algorithm>
#include <cmath>

#include "dsp/effects_chain.h"
#include "dsp/stereo_width.h"

namespace oxa::dsp {

void MasterChain::prepare(double sampleRate, int /*maxBlock*/) noexcept {
    sampleRate_ = usableSampleRate(sampleRate);
    equalizer_.prepare(sampleRate_);
    compressor_.prepare(sampleRate_);
    reset();
    setMaster(settings_);
}

void MasterChain::setMaster(const MasterSettings& s) noexcept {
    settings_ = s;
    EqualizerSettings eq;
    eq.highpassHz = 30.0f;
    eq.lowShelfDb = s.lowShelfDb;
    eq.midHz = 1000.0f;
    eq.midDb = 0.0f;
    eq.midQ = 0.7f;
    eq.presenceHz = 4000.0f;
    eq.presenceDb = 0.0f;
    eq.highShelfDb = s.highShelfDb;
    equalizer_.setSettings(eq);

    CompressorSettings comp;
    comp.thresholdDb = s.compThresholdDb;
    comp.ratio = s.compRatio;
    comp.attackMs = 15.0f;
    comp.releaseMs = 120.0f;
    comp.makeupDb = 0.0f;
    comp.kneeDb = 4.0f;
    compressor_.setParams(comp);

    outputGain_ = std::pow(10.0f, 0.05f * s.makeupDb);
    width_ = std::clamp(s.stereoWidth, 0.0f, 1.0f);
    limiterEnabled_ = s.limiterEnabled;
    limiter_.setCeilingDb(s.limiterCeilingDb);
}

void MasterChain::reset() noexcept {
    equalizer_.reset();
    compressor_.reset();
    limiter_.reset();
}

void MasterChain::process(float* left, float* right, int frames) noexcept {
    if (frames < 1) return;
    equalizer_.process(left, right, frames);
    compressor_.process(left, right, frames);
    if (width_ > 0.001f) processWidth(left, right, frames, width_);
    const float g = outputGain_;
    for (int i = 0; i < frames; ++i) {
        left[i] *= g;
        right[i] *= g;
    }
    if (limiterEnabled_) limiter_.process(left, right, frames);
}

namespace {

// Largest of n values and 0. Exact (no rounding in a maximum), so the order
// and grouping of the scan do not matter. NaN entries never win a comparison
// and are passed over.
template <std::size_t N>
float maximumOf(const float* values) noexcept {
    float u = 0.0f;
    for (std::size_t i = 0; i < N; ++i) u = values[i] > u ? values[i] : u;
    return u;
}

} // namespace

void LookaheadLimiter::setCeilingDb(float ceilingDb) noexcept {
    ceiling_ = std::pow(10.0f, 0.05f * ceilingDb);
}

void LookaheadLimiter::reset() noexcept {
    ringLeft_.fill(0.0f);
    ringRight_.fill(0.0f);
    ringPeak_.fill(0.0f);
    groupPeak_.fill(0.0f);
    writePos_ = 0;
    gain_ = 1.0f;
}

void LookaheadLimiter::process(float* left, float* right, int frames) noexcept {
    float gain = gain_;
    int w = writePos_;
    for (int i = 0; i < frames; ++i) {
        const float inL = left[i];
        const float inR = right[i];
        ringPeak_[static_cast<std::size_t>(w)] = std::max(std::fabs(inL), std::fabs(inR));
        // The largest of all 64 entries, as the largest of the eight group
        // maxima; only the group of the new entry changed.
        const std::size_t group = static_cast<std::size_t>(w) / kGroupFrames;
        groupPeak_[group] = maximumOf<kGroupFrames>(ringPeak_.data() + group * kGroupFrames);
        const float u = maximumOf<kLookaheadFrames / kGroupFrames>(groupPeak_.data());
        const float target = u > ceiling_ ? ceiling_ / u : 1.0f;
        const float c = target < gain ? 0.05f : 0.002f;
        gain = gain + (target - gain) * c;
        if (std::fabs(gain) < kFlushThreshold) gain = 0.0f;
        left[i] = std::clamp(ringLeft_[static_cast<std::size_t>(w)] * gain, -1.0f, 1.0f);
        right[i] = std::clamp(ringRight_[static_cast<std::size_t>(w)] * gain, -1.0f, 1.0f);
        ringLeft_[static_cast<std::size_t>(w)] = inL;
        ringRight_[static_cast<std::size_t>(w)] = inR;
        w = (w + 1) % kLookaheadFrames;
    }
    gain_ = gain;
    writePos_ = w;
}

} // namespace oxa::dsp
