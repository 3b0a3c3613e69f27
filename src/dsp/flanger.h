#pragma once
// Flanger: a 0.3 … 2.7 ms delay swept at 0.25 Hz with 0.35 feedback, read
// without interpolation. The read happens before the write, so the wet signal
// never holds the current input sample. The wet share is at most 0.85.

#include "base/nonblocking.h"
#include "dsp/stereo_line.h"

namespace oxa::dsp {

class Flanger {
public:
    // Allocates and zeroes both lines: max(64, 0.02 × sampleRate) samples.
    void prepare(double sampleRate);
    // mix is clamped to 0 … 0.85.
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
    float phase_ = 0.0f; // radians, 0 … 2π
};

} // namespace oxa::dsp
