#pragma once
// The waveform summary of one asset: per time slice, the lowest and highest
// value of the mono signal (mean of the first two channels). The timeline
// draws clips from these instead of the samples.

#include <vector>

#include "audio/audio_buffer.h"

namespace oxa {

// Slices of every waveform summary the studio stores and draws.
inline constexpr int kPeakSlices = 2048;

struct PeakStrip {
    std::vector<float> mins; // per slice, never above 0
    std::vector<float> maxs; // per slice, never below 0
    int frames = 0;          // frame count of the summarised buffer
    int sampleRate = 48000;

    // Slice i covers frames [trunc(i·step), min(frames, trunc((i+1)·step))) with
    // step = frames / slices; with fewer frames than slices some slices stay 0.
    // Pure; any thread.
    static PeakStrip build(const AudioBuffer& buffer, int slices);
};

} // namespace oxa
