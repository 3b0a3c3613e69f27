// Undo and redo: every change to the project is a named step in the history;
// undo and redo put a recorded project back and let the mixer and the window
// follow as after any other change.
#include "session/session.h"

#include <algorithm>

#include "audio/non_finite.h"
#include "audio/wav_file.h"
#include "base/file_io.h"
#include "project/project_file.h"

namespace oxa {

void Session::recordStepLocked(const std::string& name) {
    if (gestureOpen_ && !gestureStepName_.empty() && gestureStepName_ == name && history_.canUndo() &&
        !history_.canRedo()) {
        history_.amend(project_);
    } else if (history_.record(project_, name) && gestureOpen_) {
        gestureStepName_ = name;
    } else if (gestureOpen_) {
        // Another kind of change during the drag (a take landing) closes its step.
        gestureStepName_.clear();
    }
    scheduleAutosaveLocked();
}

void Session::beginGesture() {
    std::lock_guard lock(mutex_);
    gestureOpen_ = true;
    gestureStepName_.clear();
}

void Session::endGesture() {
    std::lock_guard lock(mutex_);
    gestureOpen_ = false;
    gestureStepName_.clear();
}

bool Session::canUndo() const {
    std::lock_guard lock(mutex_);
    return history_.canUndo();
}

bool Session::canRedo() const {
    std::lock_guard lock(mutex_);
    return history_.canRedo();
}

bool Session::undo(std::string& err) { return stepHistory(true, err); }
bool Session::redo(std::string& err) { return stepHistory(false, err); }

bool Session::stepHistory(bool back, std::string& err) {
    std::lock_guard lock(mutex_);
    // A take or a task lands in the project as it is when it ends; going
    // back underneath it would mix two timelines.
    if (refuseDuringTakeLocked(err) || refuseDuringTaskLocked(err)) {
        statusText_ = err;
        publishSceneLocked();
        return false;
    }
    gestureStepName_.clear();
    std::string name;
    const ProjectState* state = back ? history_.undo(name) : history_.redo(name);
    if (state == nullptr) {
        err = back ? "Nothing to undo" : "Nothing to redo";
        statusText_ = err;
        publishSceneLocked();
        return false;
    }
    const int rate = project_.sampleRate; // the device's rate, not part of any step
    project_ = state->toProject();
    project_.sampleRate = rate;

    // Audio of a restored asset that is not decoded (a rate change dropped
    // it): read again from its file, which is never removed.
    for (const AssetRef& asset : project_.assets) {
        if (assetAudio_.count(asset.id) != 0) continue;
        try {
            AudioBuffer buffer = readWav(resolveAssetPath(sessionDir_, asset.relativePath));
            replaceNonFinite(buffer);
            buffer = toSessionRate(std::move(buffer));
            auto peaks = std::make_shared<const PeakStrip>(PeakStrip::build(buffer, kPeakSlices));
            storeAudioLocked(asset.id, shareAudio(std::move(buffer)), std::move(peaks));
        } catch (const std::exception&) {
            // Plays silence, as a missing file at open does.
        }
    }
    if (selectedTrack_ >= project_.tracks.size()) selectedTrack_ = project_.tracks.empty() ? 0 : project_.tracks.size() - 1;
    if (!selectedClipId_.empty() &&
        (project_.tracks.empty() || !findClip(project_.tracks[selectedTrack_], selectedClipId_)))
        selectedClipId_.clear();
    statusText_ = (back ? "Undo: " : "Redo: ") + name;
    changedLocked();
    scheduleAutosaveLocked();
    return true;
}

void Session::moveAssetLocked(const std::string& oldId, const AssetRef& moved) {
    for (AssetRef& asset : project_.assets)
        if (asset.id == oldId) asset = moved;
    for (Track& track : project_.tracks)
        for (Clip& clip : track.clips)
            if (clip.assetId == oldId) clip.assetId = moved.id;
    if (auto found = assetAudio_.find(oldId); found != assetAudio_.end()) {
        auto audio = std::move(found->second);
        assetAudio_.erase(found);
        assetAudio_[moved.id] = std::move(audio);
    }
    if (auto found = peaks_.find(oldId); found != peaks_.end()) {
        auto peaks = std::move(found->second);
        peaks_.erase(found);
        peaks_[moved.id] = std::move(peaks);
    }
    scenePeaks_.reset();
    history_.moveAsset(oldId, moved);
}

} // namespace oxa
