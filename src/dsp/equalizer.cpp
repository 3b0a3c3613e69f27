#include "dsp/equalizer.h"

#include "dsp/fast_math.h"

namespace oxa::dsp {

void Equalizer::prepare(double sampleRate) noexcept {
    sampleRate_ = sampleRate;
    design();
}

void Equalizer::setSettings(const EqualizerSettings& settings) noexcept {
    settings_ = settings;
    design();
}

void Equalizer::design() noexcept {
    const double fs = sampleRate_;
    const EqualizerSettings& s = settings_;
    const BiquadCoeffs coeffs[5] = {
        highpassCoeffs(fs, s.highpassHz, kHighpassQ),
        lowShelfCoeffs(fs, kLowShelfHz, s.lowShelfDb),
        peakingCoeffs(fs, s.midHz, s.midDb, s.midQ),
        peakingCoeffs(fs, s.presenceHz, s.presenceDb, kPresenceQ),
        highShelfCoeffs(fs, kHighShelfHz, s.highShelfDb),
    };
    for (int k = 0; k < 5; ++k) {
        left_[k].setCoeffs(coeffs[k]);
        right_[k].setCoeffs(coeffs[k]);
    }
}

void Equalizer::reset() noexcept {
    for (int k = 0; k < 5; ++k) {
        left_[k].reset();
        right_[k].reset();
    }
}

// The five sections of both channels as a pipeline across three registers:
// at step t, section k works on frame t − k (sections 0 and 1 in the first
// register, 2 and 3 in the second, 4 and an unused pass-through in the
// third), so the five serial sections run side by side. The first and last
// four steps of a block update only the sections that have a frame.
void Equalizer::process(float* left, float* right, int frames) noexcept {
    Biquad spare; // the unused fifth pair: passes its input through
    Biquad spareRight;
    SectionPair<true> p0(left_[0], right_[0], left_[1], right_[1]);
    SectionPair<true> p1(left_[2], right_[2], left_[3], right_[3]);
    SectionPair<false> p2(left_[4], right_[4], spare, spareRight);
    Vec4 y0 = Vec4::zero(), y1 = Vec4::zero(), y2 = Vec4::zero();
    const auto input = [&](int t) { return t < frames ? Vec4::pair(left[t], right[t]) : Vec4::zero(); };
    const auto lanes = [](bool a, bool b) {
        return Vec4::of(a ? 1.0f : 0.0f, a ? 1.0f : 0.0f, b ? 1.0f : 0.0f, b ? 1.0f : 0.0f) > Vec4::zero();
    };
    const auto edgeStep = [&](int t) {
        const auto has = [&](int k) { return t - k >= 0 && t - k < frames; };
        const Vec4 x0 = Vec4::lowsOf(input(t), y0);
        const Vec4 x1 = Vec4::highLowOf(y0, y1);
        const Vec4 x2 = Vec4::highLowOf(y1, y2);
        y0 = p0.process(x0, lanes(has(0), has(1)));
        y1 = p1.process(x1, lanes(has(2), has(3)));
        y2 = p2.process(x2, lanes(has(4), false));
        if (has(4)) y2.storePair(left + t - 4, right + t - 4);
    };
    const int steadyEnd = frames; // steps 4 … frames − 1 have a frame in every section
    int t = 0;
    for (; t < 4 && t < frames + 4; ++t) edgeStep(t);
    for (; t < steadyEnd; ++t) {
        const Vec4 x0 = Vec4::lowsOf(Vec4::pair(left[t], right[t]), y0);
        const Vec4 x1 = Vec4::highLowOf(y0, y1);
        const Vec4 x2 = Vec4::highLowOf(y1, y2);
        y0 = p0.process(x0);
        y1 = p1.process(x1);
        y2 = p2.process(x2);
        y2.storePair(left + t - 4, right + t - 4);
    }
    for (; t < frames + 4; ++t) edgeStep(t);
    p0.storeStates(left_[0], right_[0], left_[1], right_[1]);
    p1.storeStates(left_[2], right_[2], left_[3], right_[3]);
    p2.storeStates(left_[4], right_[4], spare, spareRight);
}

} // namespace oxa::dsp
