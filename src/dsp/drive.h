#pragma once
// Drive: tanh saturation crossfaded with the dry signal. Amount 0 … 1 maps to
// a wet share of 0.15 … 0.85 and an input gain of 1 … 5 before the tanh.

#include "base/nonblocking.h"
#include "dsp/fast_math.h"
#include "dsp/fast_tanh.h"

namespace oxa::dsp {

// One sample through the drive curve at amount (already clamped to 0 … 1).
inline float driveSample(float x, float amount) noexcept {
    return x + (0.15f + 0.7f * amount) * (fastTanh((1.0f + 4.0f * amount) * x) - x);
}

// Audio thread; in place.
inline void processDrive(float* left, float* right, int frames, float amount) noexcept OXA_NONBLOCKING {
    const Vec4 wet = Vec4::splat(0.15f + 0.7f * amount);
    const Vec4 inputGain = Vec4::splat(1.0f + 4.0f * amount);
    // Four frames of one channel at a time; the same arithmetic as driveSample.
    for (float* channel : {left, right}) {
        int i = 0;
        for (; i + 4 <= frames; i += 4) {
            const Vec4 x = Vec4::load(channel + i);
            (x + wet * (tanhApprox(inputGain * x) - x)).store(channel + i);
        }
        for (; i < frames; ++i) {
            const Vec4 x = Vec4::splat(channel[i]);
            channel[i] = (x + wet * (tanhApprox(inputGain * x) - x)).lane0();
        }
    }
}

} // namespace oxa::dsp
