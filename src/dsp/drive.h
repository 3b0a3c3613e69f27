#pragma once
// Drive: tanh saturation crossfaded with the dry signal. Amount 0 … 1 maps to
// a wet share of 0.15 … 0.85 and an input gain of 1 … 5 before the tanh.

#include "base/nonblocking.h"
#include "dsp/fast_tanh.h"

namespace oxa::dsp {

// One sample through the drive curve at amount (already clamped to 0 … 1).
inline float driveSample(float x, float amount) noexcept {
    return x + (0.15f + 0.7f * amount) * (fastTanh((1.0f + 4.0f * amount) * x) - x);
}

// Audio thread; in place.
inline void processDrive(float* left, float* right, int frames, float amount) noexcept OXA_NONBLOCKING {
    const float wet = 0.15f + 0.7f * amount;
    const float inputGain = 1.0f + 4.0f * amount;
    for (int i = 0; i < frames; ++i) {
        left[i] += wet * (fastTanh(inputGain * left[i]) - left[i]);
        right[i] += wet * (fastTanh(inputGain * right[i]) - right[i]);
    }
}

} // namespace oxa::dsp
