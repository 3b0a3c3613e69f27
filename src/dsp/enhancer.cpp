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
    StereoBiquad hp(highpassLeft_, highpassRight_);
    StereoBiquad peak(peakLeft_, peakRight_);
    StereoBiquad shelf(shelfLeft_, shelfRight_);
    // The filters run both channels of a frame together; the saturation and
    // the crossfade then run four frames of one channel at a time.
    constexpr int kChunk = 64;
    alignas(16) float filteredLeft[kChunk + 3];
    alignas(16) float filteredRight[kChunk + 3];
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < n; ++i) {
            shelf.process(peak.process(hp.process(Vec4::pair(l[i], r[i])))).storePair(filteredLeft + i,
                                                                                      filteredRight + i);
        }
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
    hp.storeStates(highpassLeft_, highpassRight_);
    peak.storeStates(peakLeft_, peakRight_);
    shelf.storeStates(shelfLeft_, shelfRight_);
}

} // namespace oxa::dsp
