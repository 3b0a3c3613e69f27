#include "dsp/enhancer.h"

#include <algorithm>

#include "dsp/fast_math.h"

namespace oxa::dsp {

void Enhancer::prepare(double sampleRate) noexcept {
    const BiquadCoeffs hp = highpassCoeffs(sampleRate, 80.0, 0.707);
    const BiquadCoeffs peak = peakingCoeffs(sampleRate, 3800.0, 3.0, 1.15);
    const BiquadCoeffs shelf = highShelfCoeffs(sampleRate, 11000.0, 2.0);
    highpassLeft_.setCoeffs(hp);
    highpassRight_.setCoeffs(hp);
    peakLeft_.setCoeffs(peak);
    peakRight_.setCoeffs(peak);
    shelfLeft_.setCoeffs(shelf);
    shelfRight_.setCoeffs(shelf);
}

void Enhancer::setAmount(float amount) noexcept {
    amount_ = std::clamp(amount, 0.0f, 1.0f);
}

void Enhancer::reset() noexcept {
    highpassLeft_.reset();
    highpassRight_.reset();
    peakLeft_.reset();
    peakRight_.reset();
    shelfLeft_.reset();
    shelfRight_.reset();
}

void Enhancer::process(float* left, float* right, int frames) noexcept {
    const Vec4 e = Vec4::splat(amount_);
    const Vec4 satMix = Vec4::splat(0.25f * amount_);
    const Vec4 satDrive = Vec4::splat(1.0f + 0.35f * amount_);
    // The three filter sections run as a pipeline over two registers (the
    // high-pass and the peak in one, the shelf and a pass-through in the
    // other): at step t the high-pass works on frame t, the peak on t − 1 and
    // the shelf on t − 2. The first and last two steps of a chunk update only
    // the sections that have a frame. The saturation and the crossfade then
    // run four frames of one channel at a time.
    Biquad spareLeft, spareRight; // passes its input through
    SectionPair<true> first(highpassLeft_, highpassRight_, peakLeft_, peakRight_);
    SectionPair<false> second(shelfLeft_, shelfRight_, spareLeft, spareRight);
    constexpr int kChunk = 64;
    alignas(16) float filteredLeft[kChunk + 3];
    alignas(16) float filteredRight[kChunk + 3];
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        float* l = left + start;
        float* r = right + start;
        Vec4 y0 = Vec4::zero(), y1 = Vec4::zero();
        const auto lanes = [](bool a, bool b) {
            return Vec4::of(a ? 1.0f : 0.0f, a ? 1.0f : 0.0f, b ? 1.0f : 0.0f, b ? 1.0f : 0.0f) > Vec4::zero();
        };
        const auto edgeStep = [&](int t) {
            const auto has = [&](int k) { return t - k >= 0 && t - k < n; };
            const Vec4 x0 = Vec4::lowsOf(t < n ? Vec4::pair(l[t], r[t]) : Vec4::zero(), y0);
            const Vec4 x1 = Vec4::highLowOf(y0, y1);
            y0 = first.process(x0, lanes(has(0), has(1)));
            y1 = second.process(x1, lanes(has(2), false));
            if (has(2)) y1.storePair(filteredLeft + t - 2, filteredRight + t - 2);
        };
        int t = 0;
        for (; t < 2 && t < n + 2; ++t) edgeStep(t);
        for (; t < n; ++t) {
            const Vec4 x0 = Vec4::lowsOf(Vec4::pair(l[t], r[t]), y0);
            const Vec4 x1 = Vec4::highLowOf(y0, y1);
            y0 = first.process(x0);
            y1 = second.process(x1);
            y1.storePair(filteredLeft + t - 2, filteredRight + t - 2);
        }
        for (; t < n + 2; ++t) edgeStep(t);
        for (float* channel : {l, r}) {
            const float* filtered = channel == l ? filteredLeft : filteredRight;
            int i = 0;
            for (; i + 4 <= n; i += 4) {
                const Vec4 x = Vec4::load(channel + i);
                const Vec4 t = Vec4::load(filtered + i);
                const Vec4 s = t + satMix * (tanhApprox(satDrive * t) - t);
                (x + e * (s - x)).store(channel + i);
            }
            for (; i < n; ++i) {
                const Vec4 x = Vec4::splat(channel[i]);
                const Vec4 t = Vec4::splat(filtered[i]);
                const Vec4 s = t + satMix * (tanhApprox(satDrive * t) - t);
                channel[i] = (x + e * (s - x)).lane0();
            }
        }
    }
    first.storeStates(highpassLeft_, highpassRight_, peakLeft_, peakRight_);
    second.storeStates(shelfLeft_, shelfRight_, spareLeft, spareRight);
}

} // namespace oxa::dsp
