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

void Equalizer::process(float* left, float* right, int frames) noexcept {
    // Both channels of each section in one register; coefficients and states
    // stay in registers across the whole block.
    StereoBiquad s[5] = {{left_[0], right_[0]}, {left_[1], right_[1]}, {left_[2], right_[2]},
                         {left_[3], right_[3]}, {left_[4], right_[4]}};
    for (int i = 0; i < frames; ++i) {
        Vec4 x = Vec4::pair(left[i], right[i]);
        for (int k = 0; k < 5; ++k) x = s[k].process(x);
        x.storePair(left + i, right + i);
    }
    for (int k = 0; k < 5; ++k) s[k].storeStates(left_[k], right_[k]);
}

} // namespace oxa::dsp
