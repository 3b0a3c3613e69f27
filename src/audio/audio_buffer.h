#pragma once
// Interleaved 32-bit float audio: channel c of frame i is samples[i * channels + c].
// Every producer keeps samples.size() == frames * channels; readers trust it.

#include <vector>

namespace oxa {

struct AudioBuffer {
    int sampleRate = 48000;
    int channels = 2;
    int frames = 0;
    std::vector<float> samples;
};

} // namespace oxa
