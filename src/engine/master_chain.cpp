#include "engine/master_chain.h"

#include <algorithm>
#include <cmath>

#include "dsp/effects_chain.h"
#include "dsp/finite_guard.h"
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
    // A NaN or an infinity in the mix becomes silence; a stage that still
    // puts one out is reset, so nothing stays poisoned beyond this block.
    scrubNonFinite(left, right, frames);
    equalizer_.process(left, right, frames);
    if (scrubNonFinite(left, right, frames)) equalizer_.reset();
    compressor_.process(left, right, frames);
    if (scrubNonFinite(left, right, frames)) compressor_.reset();
    if (width_ > 0.001f) processWidth(left, right, frames, width_);
    const float g = outputGain_;
    for (int i = 0; i < frames; ++i) {
        left[i] *= g;
        right[i] *= g;
    }
    scrubNonFinite(left, right, frames);
    if (limiterEnabled_) limiter_.process(left, right, frames);
}

namespace {

// A maximum that passes over a NaN v (it never wins the comparison). Exact
// (no rounding), so any grouping of the peaks gives the same largest value.
inline float maxSkippingNan(float v, float u) noexcept { return v > u ? v : u; }

} // namespace

void LookaheadLimiter::setCeilingDb(float ceilingDb) noexcept {
    ceiling_ = std::pow(10.0f, 0.05f * ceilingDb);
}

void LookaheadLimiter::reset() noexcept {
    ringLeft_.fill(0.0f);
    ringRight_.fill(0.0f);
    ringPeak_.fill(0.0f);
    groupPeak_.fill(0.0f);
    suffixPeak_.fill(0.0f);
    othersPeak_ = 0.0f;
    newPeak_ = 0.0f;
    writePos_ = 0;
    gain_ = 1.0f;
}

void LookaheadLimiter::process(float* left, float* right, int frames) noexcept {
    float gain = gain_;
    int w = writePos_;
    for (int i = 0; i < frames; ++i) {
        const float inL = left[i];
        const float inR = right[i];
        // The largest of all 64 entries, kept as: the other seven groups of
        // eight (fixed while the write position crosses this group), the new
        // entries of this group so far, and its old entries not yet replaced.
        const std::size_t group = static_cast<std::size_t>(w) / kGroupFrames;
        const std::size_t j = static_cast<std::size_t>(w) % kGroupFrames;
        if (j == 0) {
            float others = 0.0f;
            for (std::size_t g = 0; g < groupPeak_.size(); ++g)
                if (g != group) others = maxSkippingNan(groupPeak_[g], others);
            othersPeak_ = others;
            const float* old = ringPeak_.data() + group * kGroupFrames;
            suffixPeak_[kGroupFrames] = 0.0f;
            for (std::size_t k = kGroupFrames; k-- > 0;) suffixPeak_[k] = maxSkippingNan(old[k], suffixPeak_[k + 1]);
            newPeak_ = 0.0f;
        }
        const float peak = std::max(std::fabs(inL), std::fabs(inR));
        ringPeak_[static_cast<std::size_t>(w)] = peak;
        newPeak_ = maxSkippingNan(peak, newPeak_);
        if (j == kGroupFrames - 1) groupPeak_[group] = newPeak_;
        const float u = maxSkippingNan(maxSkippingNan(suffixPeak_[j + 1], newPeak_), othersPeak_);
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
