/*
 * Turns a take recorded over a loop into one placement per pass. The first pass goes through
 * placeTake like an unlooped take, and every later pass starts at the loop's start on the timeline
 * and reads the source one loop length further. takeClip wraps a placement in a clip.
 */
#include "session/loop_takes.h"

#include <algorithm>
#include <cmath>

namespace oxa {

Clip takeClip(const std::string& takeId, const TakePlacement& placement) {
    Clip clip;
    clip.id = makeId("clip");
    clip.assetId = takeId;
    clip.timelineStartSec = placement.timelineStartSec;
    clip.sourceOffsetSec = placement.sourceOffsetSec;
    clip.lengthSec = placement.lengthSec;
    clip.fadeInSec = 0.01;
    clip.fadeOutSec = 0.03;
    return clip;
}

std::vector<TakePlacement> placeTakePasses(std::int64_t firstFrame, std::int64_t roundTripFrames, int sampleRate,
                                           double takeLengthSec, const LoopFrames& loop) {
    // The negated comparison also sends a NaN length to the single placement.
    if (!loop.active() || firstFrame >= loop.endFrame || !(takeLengthSec > 0.0))
        return {placeTake(firstFrame, roundTripFrames, sampleRate, takeLengthSec)};
    const double rate = std::max(1, sampleRate);
    const std::int64_t roundTrip = std::max<std::int64_t>(roundTripFrames, 0);
    // Rounds to the nearest frame; the cap keeps the value inside int64.
    const auto takeFrames = static_cast<std::int64_t>(std::floor(std::min(takeLengthSec * rate, 4.0e15) + 0.5));
    const auto minFrames = std::max<std::int64_t>(1, static_cast<std::int64_t>(kMinPassSec * rate));

    std::vector<TakePlacement> passes;
    // Pass 1 holds the take's frames up to the loop's end, plus the round trip.
    const std::int64_t firstPassFrames = loop.endFrame - firstFrame + roundTrip;
    const TakePlacement first = placeTake(firstFrame, roundTrip, sampleRate,
                                          static_cast<double>(std::min(takeFrames, firstPassFrames)) / rate);
    // A too-short first pass is dropped only when the take runs past it.
    if (first.lengthSec * rate >= static_cast<double>(minFrames) || takeFrames <= firstPassFrames)
        passes.push_back(first);
    // Continuing at 48 kHz with a 100000-frame take, minFrames is 2400: passes read from 36256
    // (48000 frames) and 84256 (15744 frames), and offset 132256 ends the loop.
    for (std::int64_t offset = firstPassFrames; takeFrames - offset >= minFrames; offset += loop.lengthFrames()) {
        TakePlacement pass;
        pass.timelineStartSec = loop.startSec; // the very value the loop's start frame comes from
        pass.sourceOffsetSec = static_cast<double>(offset) / rate;
        pass.lengthSec = static_cast<double>(std::min(loop.lengthFrames(), takeFrames - offset)) / rate;
        passes.push_back(pass);
    }
    return passes;
}

} // namespace oxa
