#pragma once
// The master meters: peak hold, clip count, a non-finite flag and an ungated
// K-weighted loudness estimate over everything measured since the last reset
// (silence included).

#include <cstdint>

#include "dsp/biquad.h"

namespace oxa {

struct MeterSnapshot {
    float peak = 0.0f;           // largest |sample| since the last reset (a hold)
    float weightedDb = -120.0f;  // 10·log10 of the K-weighted mean power; -120 when nothing was measured
    float lufs = -120.0f;        // weightedDb - 0.691
    std::int32_t clipCount = 0;  // frames in which |L| or |R| reached 0.999
    bool nonFinite = false;      // an infinity or NaN reached the output
    std::int32_t frames = 0;     // 0 for the live meters; the rendered length for a render

    bool operator==(const MeterSnapshot&) const = default;
};

class LoudnessMeter {
public:
    // Designs the K-weighting (1500 Hz +4 dB shelf, 38 Hz high-pass) and resets.
    void prepare(double sampleRate) noexcept;
    // Clears the filter states and every reading.
    void reset() noexcept;
    // Audio thread. Measures `frames` frames of the master output.
    void process(const float* left, const float* right, int frames) noexcept;
    // The readings so far (frames = 0).
    MeterSnapshot snapshot() const noexcept;

private:
    dsp::Biquad shelfLeft_, highpassLeft_, shelfRight_, highpassRight_;
    double powerSum_ = 0.0;
    std::int64_t framesMeasured_ = 0;
    float peakHold_ = 0.0f;
    std::int32_t clipCount_ = 0;
    bool nonFinite_ = false;
};

} // namespace oxa
