#pragma once
// A take recorded while the loop is on is one stream of input on disk; the
// session cuts it into one clip per pass of the loop. The playhead wraps from
// the loop's end to its start sample-exactly, so the take's frame at which a
// pass begins follows from where the take began: pass 1 runs from the first
// frame to the loop's end, every later pass one loop length further.
//
// Each pass is compensated like any take (take_placement.h): what was sung to
// the end of a pass reaches the input one round trip later, so a pass's clip
// reads its source one round trip late and takes the head of the next pass's
// recording, and the first pass is placed as a take without a loop would be.
// Every later pass covers the loop from its start; the last one ends where
// the recording ended.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/loop_range.h"
#include "session/take_placement.h"

namespace oxa {

// The shortest pass kept as a clip: a stop just after a wrap adds none.
inline constexpr double kMinPassSec = 0.05;

// The clip of a take at one placement, with the short fades every take gets.
Clip takeClip(const std::string& takeId, const TakePlacement& placement);

// The clips of a take of `takeLengthSec` whose first frame was recorded while
// the playhead stood at `firstFrame`, oldest pass first. With the loop
// inactive, or a take that began at or past the loop's end (the playhead does
// not wrap then), the one placement placeTake gives.
std::vector<TakePlacement> placeTakePasses(std::int64_t firstFrame, std::int64_t roundTripFrames, int sampleRate,
                                           double takeLengthSec, const LoopFrames& loop);

} // namespace oxa
