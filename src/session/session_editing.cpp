// Editing the timeline (selection, split, delete, move, trim, add a track)
// and the track and master settings. Clip and track changes publish a new
// engine (the playhead and the effect tails of unchanged tracks carry on);
// single settings go to the running engine as commands. Nothing here writes
// the project file.
#include "session/session.h"

#include "project/finite_settings.h"
#include "project/project_file.h"

#include <algorithm>

namespace oxa {

namespace {

// Builds an engine command addressed to a track by index, narrowed to 32 bits; every caller checks
// the index against the track count first, and the caller fills in the value, switch or effect
// fields afterwards.
EngineCommand trackCommand(EngineCommand::Kind kind, std::size_t track) {
    EngineCommand command;
    command.kind = kind;
    command.track = static_cast<std::uint32_t>(track);
    return command;
}

} // namespace

// Stores the track and clip id unchecked and always returns true; the editing methods below check
// selectedTrack_ against the track count and look the clip up by id, so a stale selection makes
// them return false rather than touch anything.
bool Session::selectClip(std::size_t track, const std::string& clipId) {
    std::lock_guard lock(mutex_);
    selectedTrack_ = track;
    selectedClipId_ = clipId;
    publishSceneLocked();
    return true;
}

// An index past the last track leaves the selection as it was, but the scene is still published.
void Session::setSelectedTrack(std::size_t track) {
    std::lock_guard lock(mutex_);
    if (track < project_.tracks.size()) selectedTrack_ = track;
    publishSceneLocked();
}

bool Session::splitAtPlayhead() {
    std::lock_guard lock(mutex_);
    if (selectedTrack_ >= project_.tracks.size()) return false;
    Track& track = project_.tracks[selectedTrack_];
    // The playhead is in frames; dividing by the sample rate gives seconds, with max(1, …) keeping
    // a zero rate from dividing by zero. Example: frame 96000 at 48000 Hz gives t = 2.0 s.
    const double t = static_cast<double>(playhead_.load()) / std::max(1, sampleRate_);
    std::string clipId = selectedClipId_;
    // With no clip selected, the clip under the playhead is used: start ≤ t < start + length, so a
    // clip from 1.0 s lasting 2.0 s covers 2.0 s but not 3.0 s. When clips overlap, the last one
    // in the list wins, the same one that covers the others.
    if (clipId.empty()) {
        for (const Clip& clip : track.clips)
            if (clip.timelineStartSec <= t && t < clip.timelineStartSec + clip.lengthSec) clipId = clip.id;
        if (clipId.empty()) return false;
    }
    // When splitClip declines, the status line and the undo history stay untouched.
    if (!splitClip(track, clipId, t)) return false;
    statusText_ = "Split clip";
    changedLocked();
    recordStepLocked("split clip");
    return true;
}

bool Session::deleteSelectedClip() {
    std::lock_guard lock(mutex_);
    if (selectedTrack_ >= project_.tracks.size()) return false;
    auto& clips = project_.tracks[selectedTrack_].clips;
    const std::size_t before = clips.size();
    // Clips are removed by id; the selection is cleared even when nothing matched, and the scene
    // is still published so the view drops the stale selection.
    std::erase_if(clips, [&](const Clip& clip) { return clip.id == selectedClipId_; });
    selectedClipId_.clear();
    if (clips.size() == before) {
        publishSceneLocked();
        return false;
    }
    statusText_ = "Clip removed (audio file kept)";
    changedLocked();
    recordStepLocked("delete clip");
    return true;
}

bool Session::moveSelectedClip(double timelineStartSec) {
    std::lock_guard lock(mutex_);
    if (selectedTrack_ >= project_.tracks.size()) return false;
    Clip* clip = findClip(project_.tracks[selectedTrack_], selectedClipId_);
    if (!clip) return false;
    // The clip's new start goes through moveClip; changedLocked then publishes a new engine with
    // the moved clip.
    moveClip(*clip, timelineStartSec);
    changedLocked();
    recordStepLocked("move clip");
    return true;
}

bool Session::moveSelectedClipToTrack(std::size_t trackIndex, double timelineStartSec) {
    std::lock_guard lock(mutex_);
    // Moving within the same track is moveSelectedClip's job, so an equal index is refused.
    if (selectedTrack_ >= project_.tracks.size() || trackIndex >= project_.tracks.size()) return false;
    if (trackIndex == selectedTrack_) return false;
    Track& from = project_.tracks[selectedTrack_];
    Track& to = project_.tracks[trackIndex];
    // A bus takes no clips, and a music track only takes clips from another music track; a vocal
    // track accepts clips from any track.
    if (to.type == TrackType::Bus || (to.type == TrackType::Music && from.type != TrackType::Music)) return false;
    Clip* clip = findClip(from, selectedClipId_);
    if (!clip) return false;
    // The clip is copied before erase_if, because erasing from `from.clips` invalidates the `clip`
    // pointer.
    Clip moved = *clip;
    moveClip(moved, timelineStartSec);
    std::erase_if(from.clips, [&](const Clip& c) { return c.id == moved.id; });
    to.clips.push_back(std::move(moved));
    // The selection follows the clip to its new track; the id is unchanged, so selectedClipId_
    // stays valid.
    selectedTrack_ = trackIndex;
    changedLocked();
    recordStepLocked("move clip");
    return true;
}

bool Session::trimSelectedClip(double sourceOffsetSec, double lengthSec) {
    std::lock_guard lock(mutex_);
    if (selectedTrack_ >= project_.tracks.size()) return false;
    Clip* clip = findClip(project_.tracks[selectedTrack_], selectedClipId_);
    if (!clip) return false;
    trimClip(*clip, sourceOffsetSec, lengthSec);
    changedLocked();
    recordStepLocked("trim clip");
    return true;
}

bool Session::bringSelectedClipToFront() {
    std::lock_guard lock(mutex_);
    if (selectedTrack_ >= project_.tracks.size()) return false;
    auto& clips = project_.tracks[selectedTrack_].clips;
    const auto found = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == selectedClipId_; });
    if (found == clips.end()) return false;
    // std::rotate moves the selected clip to the end and keeps the others in order. Example: with
    // A selected, [A, B, C] becomes [B, C, A].
    std::rotate(found, found + 1, clips.end()); // the last clip covers the others
    statusText_ = "Take brought to the front";
    changedLocked();
    recordStepLocked("bring to front");
    return true;
}

void Session::setTrackVolume(std::size_t track, float volumeDb) {
    // The volume is made finite before taking the lock; it then goes to the running engine as a
    // command, with no new engine built.
    volumeDb = finiteVolumeDb(volumeDb);
    std::lock_guard lock(mutex_);
    if (track >= project_.tracks.size()) return;
    project_.tracks[track].volumeDb = volumeDb;
    EngineCommand command = trackCommand(EngineCommand::Kind::Volume, track);
    command.value = volumeDb;
    sendLocked(command);
    projectDirty_ = true;
    publishSceneLocked();
    recordStepLocked("volume");
}

void Session::setTrackPan(std::size_t track, float pan) {
    std::lock_guard lock(mutex_);
    if (track >= project_.tracks.size()) return;
    // A non-finite pan is replaced first, then clamped. Example: 1.5 becomes 1.0.
    pan = std::clamp(finitePan(pan), -1.0f, 1.0f);
    project_.tracks[track].pan = pan;
    EngineCommand command = trackCommand(EngineCommand::Kind::Pan, track);
    command.value = pan;
    sendLocked(command);
    projectDirty_ = true;
    publishSceneLocked();
    recordStepLocked("pan");
}

// The pointer to member picks which bool of the track is flipped, so mute, monitor and solo share
// one path; the engine gets the new state, not a toggle.
void Session::toggleTrackSwitch(std::size_t track, bool Track::*field, EngineCommand::Kind kind,
                                const char* stepOn, const char* stepOff) {
    std::lock_guard lock(mutex_);
    if (track >= project_.tracks.size()) return;
    bool& on = project_.tracks[track].*field;
    on = !on;
    EngineCommand command = trackCommand(kind, track);
    command.on = on;
    sendLocked(command);
    projectDirty_ = true;
    publishSceneLocked();
    recordStepLocked(on ? stepOn : stepOff);
}

void Session::toggleMute(std::size_t track) {
    toggleTrackSwitch(track, &Track::mute, EngineCommand::Kind::Mute, "mute", "unmute");
}

void Session::toggleMonitor(std::size_t track) {
    // Both states record the same step name.
    toggleTrackSwitch(track, &Track::monitor, EngineCommand::Kind::Monitor, "monitor", "monitor");
}

void Session::toggleSolo(std::size_t track) {
    toggleTrackSwitch(track, &Track::solo, EngineCommand::Kind::Solo, "solo", "unsolo");
}

void Session::setTrackFx(std::size_t track, const dsp::EffectParams& wanted) {
    std::lock_guard lock(mutex_);
    if (setTrackFxLocked(track, wanted)) recordStepLocked("effects");
}

// Returns false only for an index past the last track; the parameters are made finite before
// anything is stored.
bool Session::setTrackFxLocked(std::size_t track, const dsp::EffectParams& wanted) {
    const dsp::EffectParams params = dsp::finiteParams(wanted);
    if (track >= project_.tracks.size()) return false;
    const bool hadLines = trackNeedsLines(project_.tracks[track]);
    project_.tracks[track].fx = params;
    // Settings that switch the echo or reverb on need their lines: a new
    // engine is built with them here, never on the audio thread.
    if (!hadLines && trackNeedsLines(project_.tracks[track])) {
        changedLocked();
        return true;
    }
    // When no new lines are needed, the running engine takes the new settings as a command.
    EngineCommand command = trackCommand(EngineCommand::Kind::Fx, track);
    command.fx = params;
    sendLocked(command);
    projectDirty_ = true;
    publishSceneLocked();
    return true;
}

void Session::applyPreset(std::size_t track, const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!setTrackFxLocked(track, dsp::presetByName(name))) return;
    statusText_ = "Preset " + name;
    // setTrackFxLocked has already published once; publishing again shows the preset's status
    // text.
    publishSceneLocked();
    recordStepLocked("preset " + name);
}

void Session::setMaster(const MasterSettings& wanted) {
    // The master settings are made finite before the lock is taken, and the engine receives the
    // same sanitised copy that is stored.
    const MasterSettings master = finiteMaster(wanted);
    std::lock_guard lock(mutex_);
    project_.master = master;
    EngineCommand command;
    command.kind = EngineCommand::Kind::Master;
    command.master = master;
    sendLocked(command);
    projectDirty_ = true;
    publishSceneLocked();
    recordStepLocked("master");
}

void Session::addVocalTrack() {
    std::lock_guard lock(mutex_);
    if (project_.tracks.size() >= kMaxProjectTracks) { // the file could not be opened again
        statusText_ = "A project holds at most " + std::to_string(kMaxProjectTracks) + " tracks";
        publishSceneLocked();
        return;
    }
    // Named by its count among the vocal tracks ("Vocal 3" for the third),
    // and armed: the next take goes where the user is looking.
    const auto vocals = std::count_if(project_.tracks.begin(), project_.tracks.end(),
                                      [](const Track& t) { return t.type == TrackType::Vocal; });
    // Every other track is disarmed first, so after this only the new track is armed.
    for (Track& other : project_.tracks) other.recordArmed = false;
    Track track;
    track.id = makeId("trk");
    track.name = "Vocal " + std::to_string(vocals + 1);
    track.type = TrackType::Vocal;
    track.fx = dsp::presetByName("vocal_studio");
    track.recordArmed = true;
    project_.tracks.push_back(std::move(track));
    // The new track is always the last, and it becomes the selected track.
    selectedTrack_ = project_.tracks.size() - 1;
    statusText_ = "Added " + project_.tracks.back().name;
    changedLocked();
    recordStepLocked("add track");
}

bool Session::removeTrack(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= project_.tracks.size()) return false;
    const std::string name = project_.tracks[index].name;
    project_.tracks.erase(project_.tracks.begin() + static_cast<std::ptrdiff_t>(index));
    // After erasing, a selection past the end moves to the last track, or to 0 when no track is
    // left; the selected clip is cleared in every case.
    if (selectedTrack_ >= project_.tracks.size()) selectedTrack_ = project_.tracks.empty() ? 0 : project_.tracks.size() - 1;
    selectedClipId_.clear();
    statusText_ = "Removed " + name + " (audio files kept)";
    changedLocked();
    recordStepLocked("remove track");
    return true;
}

bool Session::renameTrack(std::size_t index, const std::string& wanted) {
    // Spaces, tabs, carriage returns and newlines are trimmed from both ends. Example: "  Lead \n"
    // becomes "Lead"; a name of only whitespace becomes empty and is refused.
    const auto first = wanted.find_first_not_of(" \t\r\n");
    const std::string name = first == std::string::npos ? std::string()
                                                        : wanted.substr(first, wanted.find_last_not_of(" \t\r\n") + 1 - first);
    std::lock_guard lock(mutex_);
    if (index >= project_.tracks.size() || name.empty() || project_.tracks[index].name == name) return false;
    // The status text is built before the assignment so that it can still name the old name.
    statusText_ = "Renamed " + project_.tracks[index].name + " to " + name;
    project_.tracks[index].name = name;
    // Only the scene is published and the project marked for saving; the step is recorded for
    // undo.
    projectDirty_ = true; // the sound does not change: no new engine
    publishSceneLocked();
    recordStepLocked("rename track");
    return true;
}

} // namespace oxa
