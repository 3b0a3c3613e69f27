// The loop range: set on the ruler, switched on and off. Each change is an
// undoable step and reaches the audio thread with a new engine.
#include "session/session.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/number_text.h"
#include "engine/loop_range.h"

namespace oxa {

namespace {

std::string loopText(double startSec, double endSec) {
    return "Loop " + fixedText(startSec, 2) + " s \u2013 " + fixedText(endSec, 2) + " s";
}

} // namespace

bool Session::refuseLocked(std::string& err, std::string why) {
    statusText_ = why;
    err = std::move(why);
    publishSceneLocked();
    return false;
}

// A take records one clip per pass of the loop it began with, so the loop
// stays as it is until the take ends.
bool Session::setLoopRange(double startSec, double endSec, std::string& err) {
    std::lock_guard lock(mutex_);
    if (refuseDuringTakeLocked(err)) return refuseLocked(err, err);
    if (!std::isfinite(startSec) || !std::isfinite(endSec)) return refuseLocked(err, "The loop needs a start and an end");
    if (endSec < startSec) std::swap(startSec, endSec);
    startSec = std::max(startSec, 0.0);
    if (endSec - startSec < kMinLoopSec)
        return refuseLocked(err, "The loop is too short (at least " + fixedText(kMinLoopSec, 1) + " s)");
    project_.loopStartSec = startSec;
    project_.loopEndSec = endSec;
    project_.loopOn = true;
    statusText_ = loopText(startSec, endSec);
    changedLocked();
    recordStepLocked("loop range");
    return true;
}

bool Session::toggleLoop(std::string& err) {
    std::lock_guard lock(mutex_);
    if (refuseDuringTakeLocked(err)) return refuseLocked(err, err);
    if (!project_.loopOn && !(project_.loopEndSec - project_.loopStartSec >= kMinLoopSec))
        return refuseLocked(err, "Drag on the ruler to set a loop first");
    project_.loopOn = !project_.loopOn;
    statusText_ = project_.loopOn ? loopText(project_.loopStartSec, project_.loopEndSec) : "Loop off";
    changedLocked();
    recordStepLocked(project_.loopOn ? "loop on" : "loop off");
    return true;
}

} // namespace oxa
