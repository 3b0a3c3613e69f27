#pragma once
// Interleaved 32-bit float audio: channel c of frame i is samples[i * channels + c].
// Every producer keeps samples.size() == frames * channels; readers trust it.

#include <vector>

namespace oxa {

// The sample rates the studio reads and converts. A file outside them is
// refused: a header claiming 4 Hz would turn 20,000 frames into 5000 s of
// audio at the session's rate.
inline constexpr int kMinSampleRateHz = 8000;
inline constexpr int kMaxSampleRateHz = 384000;

inline constexpr bool isSupportedSampleRate(long long hz) noexcept {
    return hz >= kMinSampleRateHz && hz <= kMaxSampleRateHz;
}

struct AudioBuffer {
    int sampleRate = 48000;
    int channels = 2;
    int frames = 0;
    std::vector<float> samples;
};

} // namespace oxa
