#pragma once
// YIN fundamental-frequency detector for one window of mono samples at a
// time, between about 70 and 800 Hz. The difference function comes from the
// window's autocorrelation (one forward and one half-size inverse transform in
// double precision) and running energy sums, which gives the same values as
// summing (x[j] − x[j+τ])² directly at a small part of the cost.
//
// prepare() sizes everything; detectHz() does not allocate. A call leaves
// nothing behind that influences the next one. Not for the audio thread
// (offline analysis), but it never blocks.

#include <complex>
#include <vector>

#include "dsp/fft.h"

namespace oxa::dsp {

class YinDetector {
public:
    int sampleRate = 48000;
    int windowSize = 0;       // the largest number of samples one call examines
    std::vector<float> diff;  // windowSize/2 entries: the difference function
    std::vector<float> cmnd;  // windowSize/2 entries: cumulative-mean-normalised difference

    void prepare(int sampleRate, int windowSize);

    // Fundamental in Hz, or 0 when the window is unvoiced, silent or too short
    // (15 samples or fewer). Examines min(windowSize, count) samples.
    float detectHz(const float* samples, int count);

private:
    void differenceFunction(const float* samples, int frames, int tauMax);

    FftPlan<double> halves_;                     // both halves of the window at once
    RealFft<double> inverse_;
    std::vector<double> re_;                     // first half of the window, zero-padded
    std::vector<double> im_;                     // second half, zero-padded
    std::vector<std::complex<double>> spectrum_;
    std::vector<double> correlation_;
    std::vector<double> energyPrefix_;           // energyPrefix_[j] = sum of x² over the first j samples
};

} // namespace oxa::dsp
