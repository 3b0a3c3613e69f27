#pragma once
// De-esser: band-passes each channel at 7000 Hz (Q 2.2), follows the louder
// band, and subtracts a share of the band from the full signal once the band
// envelope rises above −24 dBFS. At full amount (24 dB) a band far above
// −24 dBFS is removed almost entirely.

#include "base/nonblocking.h"
#include "dsp/biquad.h"

namespace oxa::dsp {

inline constexpr double kDeEsserHz = 7000.0;
inline constexpr double kDeEsserQ = 2.2;

class DeEsser {
public:
    // Designs the band-pass sections; 1 ms attack, 40 ms release.
    void prepare(double sampleRate) noexcept;
    // amountDb is clamped to 0 … 24.
    void setAmountDb(float amountDb) noexcept;
    void reset() noexcept;
    // Audio thread; in place.
    void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;

    float amountDb() const noexcept { return amountDb_; }

private:
    Biquad bandLeft_;
    Biquad bandRight_;
    double sampleRate_ = 48000.0;
    float attackCoeff_ = 0.0f;
    float releaseCoeff_ = 0.0f;
    float envelope_ = 0.0f;
    float amountDb_ = 0.0f;
};

} // namespace oxa::dsp
