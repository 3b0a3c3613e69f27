#pragma once
// The K-weighting of ITU-R BS.1770-4: a high shelf (+4 dB above about
// 1.7 kHz, modelling the head) followed by a high-pass near 38 Hz (the RLB
// curve). Both sections are designed for any sample rate from the analog
// prototype behind the standard's 48 kHz coefficients (bilinear transform with
// the prototype's frequencies prewarped), and run in double precision: at
// 96 kHz the high-pass's poles lie within 0.004 of the unit circle.

#include <array>

namespace oxa::dsp {

struct KWeightingSection {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// The shelf ([0]) and the high-pass ([1]), normalised to a0 = 1.
std::array<KWeightingSection, 2> kWeightingSections(double sampleRate) noexcept;

// One channel of K-weighting. Audio thread safe: no allocation.
class KWeightingFilter {
public:
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;
    // The sum of the squares of the K-weighted samples of x[0 … frames); a
    // non-finite sample is filtered as 0.
    double sumOfSquares(const float* x, int frames) noexcept;

private:
    std::array<KWeightingSection, 2> sections_ = kWeightingSections(48000.0);
    std::array<double, 4> state_{}; // two per section (transposed direct form II)
};

} // namespace oxa::dsp
