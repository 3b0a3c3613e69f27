#pragma once
// Chorus: each channel reads its own 50 ms line through a sine-swept,
// linearly interpolated delay of 12 … 20 ms (left) and 13.68 … 21.68 ms
// (right), the right LFO 1.7 rad ahead. Rate 0.8 Hz, depth 8 ms.

#include "base/nonblocking.h"
#include "dsp/stereo_line.h"

namespace oxa::dsp {

class Chorus {
public:
    // Allocates and zeroes both lines: max(64, 0.05 × sampleRate) samples.
    void prepare(double sampleRate);
    // mix is clamped to 0 … 1; rate and depth are fixed.
    void setMix(float mix) noexcept;
    void reset() noexcept;
    // Audio thread; in place. Does nothing before prepare.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    bool ready() const noexcept { return !line_.empty(); }
    float mix() const noexcept { return mix_; }
    float phase() const noexcept { return phase_; }
    int lineLength() const noexcept { return line_.length(); }

private:
    double sampleRate_ = 48000.0;
    StereoLine line_;
    float mix_ = 0.0f;
    float rateHz_ = 0.8f;
    float depthMs_ = 8.0f;
    float phase_ = 0.0f; // radians, 0 … 2π
};

} // namespace oxa::dsp
