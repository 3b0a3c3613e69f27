/*
 * Converts a loop's seconds into timeline frames; every rejected or degenerate range comes back as
 * the all-zero, inactive LoopFrames.
 */
#include "engine/loop_range.h"

#include <cmath>

namespace oxa {

LoopFrames loopFramesOf(const Project& project, double sampleRate) noexcept {
    return loopFramesOf(project.loopStartSec, project.loopEndSec, project.loopOn, sampleRate);
}

LoopFrames loopFramesOf(double start, double end, bool on, double sampleRate) noexcept {
    LoopFrames loop;
    if (!on || !std::isfinite(start) || !std::isfinite(end) || start < 0.0 || end - start < kMinLoopSec)
        return loop;
    constexpr double kLimit = 4.0e15; // sums of frames cannot overflow
    // The negated comparison rejects a NaN rate as well as zero and negative rates.
    if (end * sampleRate > kLimit || !(sampleRate > 0.0)) return loop;
    loop.startFrame = static_cast<std::int64_t>(start * sampleRate);
    loop.endFrame = static_cast<std::int64_t>(end * sampleRate);
    loop.startSec = start;
    loop.endSec = end;
    // Truncation can make both frames equal at very low rates, for example rate 1 with 0.1 to 0.2
    // s gives 0 and 0.
    if (!loop.active()) loop = LoopFrames{};
    return loop;
}

} // namespace oxa
