#include "dsp/enhancer.h"

#include <algorithm>

#include "dsp/fast_tanh.h"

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
    const float e = amount_;
    const float satMix = 0.25f * e;
    const float satDrive = 1.0f + 0.35f * e;
    Biquad hl = highpassLeft_, hr = highpassRight_;
    Biquad pl = peakLeft_, pr = peakRight_;
    Biquad sl = shelfLeft_, sr = shelfRight_;
    for (int i = 0; i < frames; ++i) {
        const float xL = left[i];
        const float xR = right[i];
        const float tL = sl.process(pl.process(hl.process(xL)));
        const float tR = sr.process(pr.process(hr.process(xR)));
        const float sL = tL + satMix * (fastTanh(satDrive * tL) - tL);
        const float sR = tR + satMix * (fastTanh(satDrive * tR) - tR);
        left[i] = xL + e * (sL - xL);
        right[i] = xR + e * (sR - xR);
    }
    highpassLeft_ = hl;
    highpassRight_ = hr;
    peakLeft_ = pl;
    peakRight_ = pr;
    shelfLeft_ = sl;
    shelfRight_ = sr;
}

} // namespace oxa::dsp
