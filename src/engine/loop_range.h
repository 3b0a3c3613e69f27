#pragma once
// The loop range in timeline frames, as the engine wraps at it and as a take
// recorded across it is cut into passes.

#include <cstdint>

#include "project/project_model.h"

namespace oxa {

struct LoopFrames {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0; // exclusive: the frame after the last one looped
    double startSec = 0.0;     // the project's own values, so clips put at the
    double endSec = 0.0;       // loop's start land on its very frame
    bool active() const noexcept { return endFrame > startFrame; }
    std::int64_t lengthFrames() const noexcept { return endFrame - startFrame; }
};

// The shortest loop the studio keeps (a shorter drag on the ruler is a click).
inline constexpr double kMinLoopSec = 0.1;

// The project's loop at `sampleRate`, seconds truncated to frames as clip
// starts are. Inactive (both frames 0) while the loop is off, or when its
// range is not finite, starts before 0 or is shorter than kMinLoopSec.
LoopFrames loopFramesOf(const Project& project, double sampleRate) noexcept;
// The same for a range given by itself (a take's record keeps the loop it
// was recorded with).
LoopFrames loopFramesOf(double startSec, double endSec, bool on, double sampleRate) noexcept;

// How many of the `frames` frames from `playheadFrame` play before the loop
// wraps: all of them unless the playhead is before the loop's end and they
// reach it. A playhead at or past the end plays on (the loop catches only a
// playhead that comes to its end from before).
inline int framesBeforeWrap(const LoopFrames& loop, std::int64_t playheadFrame, int frames) noexcept {
    if (!loop.active() || playheadFrame >= loop.endFrame) return frames;
    const std::int64_t left = loop.endFrame - playheadFrame;
    return left < frames ? static_cast<int>(left) : frames;
}

} // namespace oxa
