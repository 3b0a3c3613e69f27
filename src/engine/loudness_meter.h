#pragma once
// The master meters after ITU-R BS.1770-4 / EBU R 128: integrated loudness
// (K-weighting, channel powers summed, 400 ms blocks every 100 ms, absolute
// gate −70 LUFS, relative gate −10 LU), momentary (400 ms) and short-term
// (3 s) loudness, true peak (oversampled to 192 kHz: 4× at 44.1 and 48 kHz),
// plus sample-peak hold, clip count and a non-finite flag.
//
// The measurement is our own (dsp/k_weighting, dsp/true_peak_detector,
// dsp/loudness_gating), the same on every platform. The live meter gates its
// blocks in a histogram of 0.1 LU bins that also sums their exact energies,
// so adding frames never allocates. Momentary and short-term readings are
// refreshed every 100 ms of audio, from the mean power of the 100 ms steps in
// their window.

#include <cstdint>
#include <memory>

#include "audio/audio_buffer.h"

namespace oxa {

struct MeterSnapshot {
    float peak = 0.0f;           // largest |sample| since the last reset (a hold)
    float weightedDb = -120.0f;  // lufs + 0.691: the gated K-weighted mean power in dB
    float lufs = -120.0f;        // integrated loudness (gated); -120 when no block passed the gates
    std::int32_t clipCount = 0;  // frames in which |L| or |R| reached 0.999
    bool nonFinite = false;      // an infinity or NaN reached the output
    std::int32_t frames = 0;     // 0 for the live meters; the rendered length for a render
    float momentaryLufs = -120.0f; // the last 400 ms, refreshed every 100 ms
    float shortTermLufs = -120.0f; // the last 3 s, refreshed every 100 ms
    float truePeakDb = -120.0f;    // largest inter-sample peak since the last reset, dBTP

    bool operator==(const MeterSnapshot&) const = default;
};

class LoudnessMeter {
public:
    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter(LoudnessMeter&&) noexcept;
    LoudnessMeter& operator=(LoudnessMeter&&) noexcept;

    // Sets up the measurement for a stereo signal at sampleRate and resets.
    // Allocates; not on the audio thread.
    void prepare(double sampleRate) noexcept;
    // Clears every reading and the filter states. No allocation, but it
    // clears the whole histogram: not meant for every audio block.
    void reset() noexcept;
    // Audio thread. Measures `frames` frames of the master output. A
    // non-finite sample sets the flag and is measured as 0.
    void process(const float* left, const float* right, int frames) noexcept;
    // The readings so far (frames = 0). Cheap: every value is kept up to date by process.
    MeterSnapshot snapshot() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
    double sampleRate_ = 48000.0;
    float peakHold_ = 0.0f;
    std::int32_t clipCount_ = 0;
    bool nonFinite_ = false;
    MeterSnapshot readings_; // loudness figures as of the last 100 ms step

    void stepReadings() noexcept;
};

// BS.1770-4 figures of a whole buffer of any channel count (every channel
// weighted 1, as for the front left, right and centre channels): integrated
// loudness (-120 when nothing passes the gates) and the largest true peak in
// dBTP (-120 for digital silence). Exact (no histogram). Any thread.
struct LoudnessFigures {
    double integratedLufs = -120.0;
    double truePeakDb = -120.0;
    double samplePeak = 0.0;
};
LoudnessFigures measureLoudness(const AudioBuffer& buffer);

} // namespace oxa
