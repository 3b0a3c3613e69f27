#pragma once
// Mid/side widening: the side signal is raised by 1 + 1.6 × amount (2.6 times,
// +8.3 dB, at amount 1); the mid signal is untouched. Shared by the track
// chains and the master bus.

#include "base/nonblocking.h"

namespace oxa::dsp {

inline float widthSideFactor(float amount) noexcept {
    return 1.0f + 1.6f * amount;
}

// Audio thread; in place. amount already clamped to 0 … 1.
inline void processWidth(float* left, float* right, int frames, float amount) noexcept OXA_NONBLOCKING {
    const float g = widthSideFactor(amount);
    for (int i = 0; i < frames; ++i) {
        const float m = 0.5f * (left[i] + right[i]);
        const float s = 0.5f * (left[i] - right[i]) * g;
        left[i] = m + s;
        right[i] = m - s;
    }
}

} // namespace oxa::dsp
