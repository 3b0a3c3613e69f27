#pragma once
// Measuring a sound card's round trip: the studio plays a few short clicks
// (bursts of noise, whose sharp autocorrelation pins the delay to one frame)
// and finds, by cross-correlation, how much later the input hears them.

#include <cstddef>
#include <vector>

namespace oxa::dsp {

// The clicks played to measure the round trip: four 5 ms noise bursts a
// quarter of a second apart, then silence, for `lengthFrames` frames in all
// at `sampleRate` (at least the bursts' own span). Peak level 0.5.
std::vector<float> roundTripClicks(int sampleRate, std::size_t lengthFrames);

// The delay in frames (0 ≤ delay ≤ maxDelayFrames) at which `heard` best
// matches `played`: heard[i + delay] ≈ gain · played[i]. -1 when the clicks
// are not heard: nothing correlates well enough (silence, or noise alone), or
// they arrive more than 40 dB down.
int measureRoundTripFrames(const std::vector<float>& played, const std::vector<float>& heard,
                           int maxDelayFrames);

} // namespace oxa::dsp
