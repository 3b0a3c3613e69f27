#pragma once
// Noise gate on the louder of the two channels: opens above 1.05 × threshold,
// closes to the floor gain below 0.8 × threshold and holds its gain in between.
// The gain moves 8 % of the way to its target per frame.

#include "base/nonblocking.h"

namespace oxa::dsp {

class Gate {
public:
    // Sets the 2 ms attack and 80 ms release of the detector.
    void prepare(double sampleRate) noexcept;
    void setParams(float thresholdDb, float floorDb) noexcept;
    // Envelope 0, gain 1 (open).
    void reset() noexcept;
    // Audio thread; in place.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    float gain() const noexcept { return gain_; }

private:
    double sampleRate_ = 48000.0;
    float attackCoeff_ = 0.0f;
    float releaseCoeff_ = 0.0f;
    float envelope_ = 0.0f;
    float threshold_ = 0.0f; // linear
    float floor_ = 0.0f;     // linear gain of the closed gate
    float gain_ = 1.0f;
};

} // namespace oxa::dsp
