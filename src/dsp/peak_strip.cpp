/*
 * Builds a waveform summary of one buffer: the frames are split into evenly spaced slices, and
 * each slice keeps the lowest and highest value of the mono signal, both starting from 0.
 */
#include "dsp/peak_strip.h"

#include <algorithm>

namespace oxa {

PeakStrip PeakStrip::build(const AudioBuffer& buffer, int slices) {
    PeakStrip strip;
    strip.frames = buffer.frames;
    strip.sampleRate = buffer.sampleRate;
    const std::size_t sliceCount = slices > 0 ? static_cast<std::size_t>(slices) : 0;
    strip.mins.assign(sliceCount, 0.0f);
    strip.maxs.assign(sliceCount, 0.0f);
    if (buffer.frames <= 0 || sliceCount == 0 || buffer.channels <= 0) return strip;

    // Never index past what the buffer really holds.
    const int channels = buffer.channels;
    // Counts only frames whose every channel the sample vector holds; step below still uses
    // buffer.frames, so a short vector leaves the trailing slices at 0.
    const int frames = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(buffer.frames), buffer.samples.size() / static_cast<std::size_t>(channels)));
    // With 10 frames and 4 slices step is 2.5, so the slices cover frames [0,2), [2,5), [5,7) and
    // [7,10).
    const double step = static_cast<double>(buffer.frames) / static_cast<double>(sliceCount);
    const float* samples = buffer.samples.data();
    for (std::size_t i = 0; i < sliceCount; ++i) {
        const int first = static_cast<int>(static_cast<double>(i) * step);
        const int end = std::min(frames, static_cast<int>(static_cast<double>(i + 1) * step));
        float lo = 0.0f;
        float hi = 0.0f;
        for (int f = first; f < end; ++f) {
            const float* frame = samples + static_cast<std::size_t>(f) * static_cast<std::size_t>(channels);
            const float v = channels >= 2 ? (frame[0] + frame[1]) * 0.5f : frame[0];
            if (v < lo) lo = v; // NaN compares false and leaves the running values alone
            if (v > hi) hi = v;
        }
        strip.mins[i] = lo;
        strip.maxs[i] = hi;
    }
    return strip;
}

} // namespace oxa
