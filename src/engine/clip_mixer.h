#pragma once
// Clip playback: a clip resolved against its decoded audio, in frames at the
// project rate, and the loop that adds it into a block with its fades, gain
// and linearly interpolated source reads.
//
// The asset's own sample rate is not consulted: frames are counted at the
// project rate, so audio at another rate plays faster or slower by the ratio.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "audio/audio_buffer.h"
#include "project/project_model.h"

namespace oxa {

struct PlacedClip {
    const float* samples = nullptr; // interleaved source, owned by the asset table
    int channels = 0;
    std::int64_t sourceFrames = 0;  // frames really present in the source
    std::int64_t startFrame = 0;    // timeline frame of the clip's first frame
    std::int64_t lengthFrames = 0;
    std::int64_t fadeInFrames = 0;
    std::int64_t fadeOutFrames = 0;
    double sourceOffsetFrames = 0.0;
    float gain = 1.0f;              // linear clip gain
    // The timeline frames [shownFrom, shownEnd) of the clip that sound: all of
    // it, unless a later clip covers a part (coverOverlaps).
    std::int64_t shownFrom = std::numeric_limits<std::int64_t>::min();
    std::int64_t shownEnd = std::numeric_limits<std::int64_t>::max();
};

// Times are truncated toward zero to frames. Nothing when the source has no
// channels. The source must outlive the result.
std::optional<PlacedClip> placeClip(const Clip& clip, const AudioBuffer& source, double sampleRate);

// Where clips overlap, the one later in `inOrder` (recorded or placed last)
// covers the earlier ones: each clip becomes the pieces of it that no later
// clip covers, each keeping the clip's own fades and source position, so a
// covered take comes back when the covering one moves or goes. Not on the
// audio thread.
std::vector<PlacedClip> coverOverlaps(const std::vector<PlacedClip>& inOrder);

// Adds the clip's share of timeline frames [startFrame, startFrame + frames)
// into left/right. Audio thread; allocates nothing. A one-channel source adds
// the same value to both sides; further channels beyond two are ignored.
void mixPlacedClip(const PlacedClip& clip, std::int64_t startFrame, int frames, float* left, float* right) noexcept;

} // namespace oxa
