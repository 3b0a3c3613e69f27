#pragma once
// Phaser: four first-order all-pass stages per channel whose break frequencies
// (1, 1.3, 1.7 and 2.1 times a 200 … 1600 Hz sweep at 0.4 Hz) are recomputed
// every frame. The notches come only from mixing the all-passed signal with
// the dry one: at mix 1 the magnitude equals the input's.

#include "base/nonblocking.h"
#include "dsp/biquad.h"

namespace oxa::dsp {

class Phaser {
public:
    // Sets every stage to the 800 Hz all-pass; phase 0.
    void prepare(double sampleRate) noexcept;
    // mix is clamped to 0 … 1.
    void setMix(float mix) noexcept;
    // Clears the stage states and the phase.
    void reset() noexcept;
    // Audio thread; in place.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    float mix() const noexcept { return mix_; }
    float phase() const noexcept { return phase_; }

private:
    double sampleRate_ = 48000.0;
    Biquad left_[4];
    Biquad right_[4];
    float mix_ = 0.0f;
    float phase_ = 0.0f; // radians, 0 … 2π
};

// First-order all-pass y = a·x + z1, z1 = x − a·y at breakHz, as a Biquad.
BiquadCoeffs firstOrderAllpassCoeffs(double sampleRate, double breakHz) noexcept;

} // namespace oxa::dsp
