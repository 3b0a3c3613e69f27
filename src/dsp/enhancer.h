#pragma once
// Presence and air with gentle saturation: each channel is high-passed at
// 80 Hz, lifted +3 dB at 3800 Hz and +2 dB above 11000 Hz, saturated, and
// crossfaded with the dry signal by the amount. At amount 1 the output is the
// filtered, saturated signal alone.

#include "base/nonblocking.h"
#include "dsp/biquad.h"

namespace oxa::dsp {

class Enhancer {
public:
    void prepare(double sampleRate) noexcept;
    // amount is clamped to 0 … 1.
    void setAmount(float amount) noexcept;
    void reset() noexcept;
    // Audio thread; in place.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    float amount() const noexcept { return amount_; }

private:
    Biquad highpassLeft_, highpassRight_;
    Biquad peakLeft_, peakRight_;
    Biquad shelfLeft_, shelfRight_;
    float amount_ = 0.0f;
};

} // namespace oxa::dsp
