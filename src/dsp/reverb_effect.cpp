#include "dsp/reverb_effect.h"

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"

namespace oxa::dsp {

namespace {

std::size_t scaledLength(int tuning, double ratio) {
    return static_cast<std::size_t>(std::max(2, static_cast<int>(tuning * ratio)));
}

} // namespace

void ReverbEffect::prepare(double sampleRate) {
    sampleRate_ = sampleRate;
    const double ratio = sampleRate / 44100.0;
    for (int k = 0; k < kReverbCombs; ++k) {
        combs_[k].line.assign(scaledLength(kCombTuning[k], ratio), 0.0f);
        combs_[kReverbCombs + k].line.assign(scaledLength(kCombTuning[k] + kStereoSpread, ratio), 0.0f);
    }
    for (int k = 0; k < kReverbAllpasses; ++k) {
        allpasses_[k].line.assign(scaledLength(kAllpassTuning[k], ratio), 0.0f);
        allpasses_[kReverbAllpasses + k].line.assign(scaledLength(kAllpassTuning[k] + kStereoSpread, ratio),
                                                     0.0f);
    }
    reset();
}

void ReverbEffect::setParams(float room, float damp, float mix) noexcept {
    float feedback = 0.7f;
    if (room < 0.0f) {
        room_ = 0.0f;
    } else {
        room_ = std::min(1.0f, room);
        feedback = 0.7f + 0.28f * room_;
    }
    damp_ = std::clamp(damp, 0.0f, 1.0f);
    mix_ = std::clamp(mix, 0.0f, 1.0f);
    for (Comb& c : combs_) {
        c.feedback = feedback;
        c.damp = damp_;
    }
}

void ReverbEffect::reset() noexcept {
    for (Comb& c : combs_) {
        std::fill(c.line.begin(), c.line.end(), 0.0f);
        c.pos = 0;
        c.store = 0.0f;
    }
    for (Allpass& a : allpasses_) {
        std::fill(a.line.begin(), a.line.end(), 0.0f);
        a.pos = 0;
    }
}

namespace {

// One channel's tank for one input sample. Kept inline so the eight combs of
// a frame overlap in the pipeline.
template <typename Comb, typename Allpass>
inline float runTank(Comb* combs, Allpass* allpasses, float in) noexcept {
    float sum = 0.0f;
    for (int k = 0; k < kReverbCombs; ++k) {
        Comb& c = combs[k];
        const float o = c.line[static_cast<std::size_t>(c.pos)];
        c.store = flushTiny((1.0f - c.damp) * o + c.damp * c.store);
        c.line[static_cast<std::size_t>(c.pos)] = flushTiny(in + c.feedback * c.store);
        if (++c.pos == static_cast<int>(c.line.size())) c.pos = 0;
        sum += o;
    }
    float x = sum;
    for (int k = 0; k < kReverbAllpasses; ++k) {
        Allpass& a = allpasses[k];
        const float o = a.line[static_cast<std::size_t>(a.pos)];
        a.line[static_cast<std::size_t>(a.pos)] = flushTiny(x + 0.5f * o);
        x = flushTiny(o - x);
        if (++a.pos == static_cast<int>(a.line.size())) a.pos = 0;
    }
    return x;
}

} // namespace

void ReverbEffect::process(float* left, float* right, int frames) noexcept {
    if (!ready()) return;
    const float dry = 1.0f - mix_;
    for (int i = 0; i < frames; ++i) {
        const float xL = runTank(combs_.data(), allpasses_.data(), 0.12f * left[i]);
        const float xR = runTank(combs_.data() + kReverbCombs, allpasses_.data() + kReverbAllpasses,
                                 0.12f * right[i]);
        left[i] = dry * left[i] + mix_ * xL;
        right[i] = dry * right[i] + mix_ * xR;
    }
}

} // namespace oxa::dsp
