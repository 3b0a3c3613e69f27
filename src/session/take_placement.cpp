/*
 * Works out where a kept take lands: earlier by the round-trip latency, with whatever would fall
 * before frame 0 cut from the take's head instead; a rate below 1 counts as 1, so nothing divides
 * by zero.
 */
#include "session/take_placement.h"

#include <algorithm>

namespace oxa {

TakePlacement placeTake(std::int64_t firstFrame, std::int64_t roundTripFrames, int sampleRate,
                        double takeLengthSec) noexcept {
    const double rate = std::max(1, sampleRate);
    const std::int64_t startFrame = firstFrame - std::max<std::int64_t>(roundTripFrames, 0);
    TakePlacement placement;
    if (startFrame >= 0) {
        placement.timelineStartSec = static_cast<double>(startFrame) / rate;
    } else {
        // For example, firstFrame 100 and round trip 256 at 48000 Hz give startFrame -156, so 156
        // frames (about 3.3 ms) are cut from the head, at most the whole take, and the clip starts
        // at 0.
        placement.sourceOffsetSec = std::min(static_cast<double>(-startFrame) / rate, std::max(takeLengthSec, 0.0));
    }
    placement.lengthSec = std::max(takeLengthSec - placement.sourceOffsetSec, 0.0);
    return placement;
}

} // namespace oxa
