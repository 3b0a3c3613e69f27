#pragma once
// The metronome's click: a short decaying sine on every beat of the song's
// tempo in 4/4, higher and louder on beat one of each bar. Beat one of bar one
// lies at timeline frame 0; the grid goes on before it (a count-in from a
// negative playhead clicks on the same grid).
//
// The click is added to the live output only, after the master chain and the
// meters: it never reaches a take, an export or the loudness readings.
// prepare() builds the two click sounds (allocates, controller thread);
// addClicks() mixes them in on the audio thread without allocating.

#include <cstdint>
#include <limits>
#include <vector>

#include "base/nonblocking.h"

namespace oxa {

class Metronome {
public:
    static constexpr std::int64_t kNoFrame = std::numeric_limits<std::int64_t>::min();
    static constexpr int kBeatsPerBar = 4;

    // The click sounds for `sampleRate` and the beat grid for `bpm` (a tempo
    // that is not finite or outside 20…400 BPM becomes 120).
    void prepare(int sampleRate, double bpm);

    // Frames per beat (fractional: beats land on the nearest frame).
    double beatFrames() const noexcept { return beatFrames_; }
    // The frame at which beat `beat` starts (beat 0 at frame 0; negative
    // beats lie before it): the nearest frame to beat × beatFrames.
    std::int64_t beatOnsetFrame(std::int64_t beat) const noexcept OXA_NONBLOCKING;
    // Frames in one 4/4 bar at `bpm` (treated as prepare treats it).
    static std::int64_t barFramesAt(int sampleRate, double bpm) noexcept;
    // Frames in one 4/4 bar, rounded to the nearest frame.
    std::int64_t barFrames() const noexcept;
    // Frames one click sounds.
    int clickFrames() const noexcept { return static_cast<int>(accent_.size()); }

    // Adds, at `gain`, the clicks that sound during the timeline frames
    // [startFrame, startFrame + frames) to both channels; only beats that
    // start before `onsetLimitFrame` sound. A block split into several
    // contiguous spans (a loop wrap) gives the same sound as one call per
    // span with each span's own start. Audio thread; allocates nothing.
    void addClicks(std::int64_t startFrame, int frames, float* left, float* right, float gain,
                   std::int64_t onsetLimitFrame = std::numeric_limits<std::int64_t>::max()) const noexcept OXA_NONBLOCKING;

private:
    std::vector<float> accent_; // beat one of a bar
    std::vector<float> beat_;   // the other beats
    int sampleRate_ = 0;
    double beatFrames_ = 24000.0;
};

} // namespace oxa
