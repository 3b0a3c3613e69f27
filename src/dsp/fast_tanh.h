#pragma once
// tanh for the saturators (enhancer and drive). glibc's tanhf alone costs a
// third of a full track chain; this form (fast_math.h: one polynomial
// exponential and one division, four lanes at a time in the loops) stays
// within 1e-6 of the exact tanh everywhere (a test checks it), far below the
// −120 dB that matters for audio.

#include "dsp/fast_math.h"

namespace oxa::dsp {

// NaN gives NaN; ±infinity gives ±1.
inline float fastTanh(float x) noexcept { return tanhApprox(x); }

} // namespace oxa::dsp
