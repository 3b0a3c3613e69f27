#pragma once
// Feed-forward compressor with a soft knee, detecting on the louder channel and
// applying one gain to both. Used by the track chains and the master bus.
// The make-up gain applies on every frame, below the threshold too.

#include "base/nonblocking.h"

namespace oxa::dsp {

struct CompressorSettings {
    float thresholdDb = -18.0f;
    float ratio = 3.0f;        // applied as at least 1
    float attackMs = 12.0f;    // applied as at least one sample
    float releaseMs = 90.0f;   // applied as at least one sample
    float makeupDb = 2.0f;
    float kneeDb = 6.0f;       // applied as at least 0
};

// The static curve: gain in dB for a detector level levelDb. Pure, for the
// processing loop and for tests.
float compressorGainDb(float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept;

class Compressor {
public:
    void prepare(double sampleRate) noexcept;
    // Uses the sample rate of the last prepare (48000 before any).
    void setParams(const CompressorSettings& settings) noexcept;
    void reset() noexcept { envelope_ = 0.0f; }
    // Audio thread; in place.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    float envelope() const noexcept { return envelope_; }

private:
    double sampleRate_ = 48000.0;
    float attackCoeff_ = 0.0f;
    float releaseCoeff_ = 0.0f;
    float envelope_ = 0.0f;
    float threshold_ = 1.0f; // linear
    float ratio_ = 1.0f;
    float makeup_ = 1.0f;    // linear
    float kneeDb_ = 0.0f;

    // Derived in setParams for the loop.
    float thresholdDb_ = 0.0f;
    float quietBelow_ = 0.0f; // envelope under which the curve gives exactly 0 dB
    bool neverReduces_ = true;
};

} // namespace oxa::dsp
