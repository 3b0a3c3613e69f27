#pragma once
// Where a kept take goes on the timeline. The singer sang to what they heard,
// which left the computer one output latency before the playhead's frame, and
// their voice reached the take one input latency after it: the take is moved
// earlier by the whole round trip. What would lie before the timeline's start
// is trimmed off the head of the take instead.

#include <cstdint>

namespace oxa {

struct TakePlacement {
    double timelineStartSec = 0.0;
    double sourceOffsetSec = 0.0; // the head of the take left out
    double lengthSec = 0.0;       // what remains of the take, never negative
};

// A take of `takeLengthSec` whose first frame was recorded while the playhead
// stood at `firstFrame`, on a device whose input hears the output
// `roundTripFrames` later (0 or less: no compensation), at `sampleRate`.
TakePlacement placeTake(std::int64_t firstFrame, std::int64_t roundTripFrames, int sampleRate,
                        double takeLengthSec) noexcept;

} // namespace oxa
