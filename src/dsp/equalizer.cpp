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

namespace {

// Two stereo sections in one register: lanes (left, right) of section a and
// (left, right) of section b; the same arithmetic as Biquad::process. Without
// a section b (b passes its input through) only the lanes of a are flushed.
template <bool kTwoSections>
struct SectionPair {
    Vec4 b0, b1, b2, a1, a2, z1, z2;

    SectionPair(const Biquad& la, const Biquad& ra, const Biquad& lb, const Biquad& rb) noexcept
        : b0(Vec4::of(la.b0, ra.b0, lb.b0, rb.b0)), b1(Vec4::of(la.b1, ra.b1, lb.b1, rb.b1)),
          b2(Vec4::of(la.b2, ra.b2, lb.b2, rb.b2)), a1(Vec4::of(la.a1, ra.a1, lb.a1, rb.a1)),
          a2(Vec4::of(la.a2, ra.a2, lb.a2, rb.a2)), z1(Vec4::of(la.z1, ra.z1, lb.z1, rb.z1)),
          z2(Vec4::of(la.z2, ra.z2, lb.z2, rb.z2)) {}

    Vec4 process(Vec4 x) noexcept {
        const Vec4 y = b0 * x + z1;
        if constexpr (kTwoSections) {
            z1 = flushTinyRarely(b1 * x - a1 * y + z2);
            z2 = flushTinyRarely(b2 * x - a2 * y);
        } else {
            z1 = flushTinyPair(b1 * x - a1 * y + z2);
            z2 = flushTinyPair(b2 * x - a2 * y);
        }
        return y;
    }
    // Only the lanes in `active` take the step; the others keep their state.
    Vec4 process(Vec4 x, Mask4 active) noexcept {
        const Vec4 y = b0 * x + z1;
        z1 = select(active, flushTiny4(b1 * x - a1 * y + z2), z1);
        z2 = select(active, flushTiny4(b2 * x - a2 * y), z2);
        return y;
    }
    void storeStates(Biquad& la, Biquad& ra, Biquad& lb, Biquad& rb) const noexcept {
        alignas(16) float s1[4], s2[4];
        z1.store(s1);
        z2.store(s2);
        la.z1 = s1[0], ra.z1 = s1[1], lb.z1 = s1[2], rb.z1 = s1[3];
        la.z2 = s2[0], ra.z2 = s2[1], lb.z2 = s2[2], rb.z2 = s2[3];
    }
};

} // namespace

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
