#include "engine/loudness_meter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace oxa {

void LoudnessMeter::prepare(double sampleRate) noexcept {
    const dsp::BiquadCoeffs shelf = dsp::highShelfCoeffs(sampleRate, 1500.0, 4.0);
    const dsp::BiquadCoeffs highpass = dsp::highpassCoeffs(sampleRate, 38.0, 0.5);
    shelfLeft_.setCoeffs(shelf);
    shelfRight_.setCoeffs(shelf);
    highpassLeft_.setCoeffs(highpass);
    highpassRight_.setCoeffs(highpass);
    reset();
}

void LoudnessMeter::reset() noexcept {
    shelfLeft_.reset();
    shelfRight_.reset();
    highpassLeft_.reset();
    highpassRight_.reset();
    powerSum_ = 0.0;
    framesMeasured_ = 0;
    peakHold_ = 0.0f;
    clipCount_ = 0;
    nonFinite_ = false;
}

void LoudnessMeter::process(const float* left, const float* right, int frames) noexcept {
    if (frames <= 0) return;
    for (int i = 0; i < frames; ++i) {
        const float l = std::fabs(left[i]);
        const float r = std::fabs(right[i]);
        if (!(l <= FLT_MAX) || !(r <= FLT_MAX)) nonFinite_ = true;
        peakHold_ = std::max({peakHold_, l, r});
        if (l >= 0.999f || r >= 0.999f) ++clipCount_;
        const float zl = highpassLeft_.process(shelfLeft_.process(left[i]));
        const float zr = highpassRight_.process(shelfRight_.process(right[i]));
        // Summed frame by frame, so the reading does not depend on block sizes.
        powerSum_ += 0.5 * (static_cast<double>(zl) * zl + static_cast<double>(zr) * zr);
    }
    framesMeasured_ += frames;
}

MeterSnapshot LoudnessMeter::snapshot() const noexcept {
    MeterSnapshot m;
    m.peak = peakHold_;
    if (framesMeasured_ > 0) {
        const double meanPower = std::max(1e-12, powerSum_ / static_cast<double>(framesMeasured_));
        m.weightedDb = static_cast<float>(10.0 * std::log10(meanPower));
        m.lufs = static_cast<float>(10.0 * std::log10(meanPower) - 0.691);
    }
    m.clipCount = clipCount_;
    m.nonFinite = nonFinite_;
    return m;
}

} // namespace oxa
