#pragma once
// tanh for the saturators (enhancer and drive). glibc's tanhf alone costs a
// third of a full track chain; this form uses one expf and one division and
// stays within 1e-6 of the exact tanh everywhere (a test checks it), far below
// the −120 dB that matters for audio.

#include <cmath>

namespace oxa::dsp {

inline float fastTanh(float x) noexcept {
    // Beyond ±9 tanh is 1 in float; the clamp also keeps expf from overflowing.
    // NaN fails both comparisons and passes through as NaN, like std::tanh.
    if (x > 9.0f) x = 9.0f;
    if (x < -9.0f) x = -9.0f;
    const float e = std::exp(2.0f * x);
    return (e - 1.0f) / (e + 1.0f);
}

} // namespace oxa::dsp
