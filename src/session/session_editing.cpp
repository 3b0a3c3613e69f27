// Editing the timeline (selection, split, delete, move, trim) and the track
// and master settings. Clip and track changes rebuild the mixer's graph;
// single settings go through the mixer's narrow setters and leave the
// playhead alone. Nothing here writes the project file.
#include "session/session.h"

#include "project/project_file.h"

#include <algorithm>

namespace oxa {

bool Session::selectClip(std::size_t track, const std::string& clipId) {
    std::lock_guard lock(mutex);
    selectedTrack = track;
    selectedClipId = clipId;
    return true;
}

void Session::setSelectedTrack(std::size_t track) {
    std::lock_guard lock(mutex);
    if (track < project.tracks.size()) selectedTrack = track;
}

Clip* Session::selectedClip() {
    if (selectedTrack >= project.tracks.size()) return nullptr;
    return findClip(project.tracks[selectedTrack], selectedClipId);
}

bool Session::splitAtPlayhead() {
    MixerEngine retired; // the old engine, destroyed after the lock is released
    std::unique_lock lock(mutex);
    if (selectedTrack >= project.tracks.size()) return false;
    Track& track = project.tracks[selectedTrack];
    const double t = static_cast<double>(mixer.transport.playheadFrames) / std::max(1, sampleRate);
    std::string clipId = selectedClipId;
    if (clipId.empty()) {
        for (const Clip& clip : track.clips)
            if (clip.timelineStartSec <= t && t < clip.timelineStartSec + clip.lengthSec) clipId = clip.id;
        if (clipId.empty()) return false;
    }
    if (!splitClip(track, clipId, t)) return false;
    rebuildGraph(lock, retired);
    statusText = "Split clip";
    return true;
}

bool Session::deleteSelectedClip() {
    MixerEngine retired; // the old engine, destroyed after the lock is released
    std::unique_lock lock(mutex);
    if (selectedTrack >= project.tracks.size()) return false;
    auto& clips = project.tracks[selectedTrack].clips;
    const std::size_t before = clips.size();
    std::erase_if(clips, [&](const Clip& clip) { return clip.id == selectedClipId; });
    selectedClipId.clear();
    if (clips.size() == before) return false;
    rebuildGraph(lock, retired);
    statusText = "Clip removed (audio file kept)";
    return true;
}

bool Session::moveSelectedClip(double timelineStartSec) {
    MixerEngine retired; // the old engine, destroyed after the lock is released
    std::unique_lock lock(mutex);
    Clip* clip = selectedClip();
    if (!clip) return false;
    moveClip(*clip, timelineStartSec);
    rebuildGraph(lock, retired);
    return true;
}

bool Session::trimSelectedClip(double sourceOffsetSec, double lengthSec) {
    MixerEngine retired; // the old engine, destroyed after the lock is released
    std::unique_lock lock(mutex);
    Clip* clip = selectedClip();
    if (!clip) return false;
    trimClip(*clip, sourceOffsetSec, lengthSec);
    rebuildGraph(lock, retired);
    return true;
}

void Session::setTrackVolume(std::size_t track, float volumeDb) {
    std::lock_guard lock(mutex);
    if (track < project.tracks.size()) project.tracks[track].volumeDb = volumeDb;
    mixer.setTrackVolume(track, volumeDb);
}

void Session::setTrackPan(std::size_t track, float pan) {
    std::lock_guard lock(mutex);
    pan = std::clamp(pan, -1.0f, 1.0f);
    if (track < project.tracks.size()) project.tracks[track].pan = pan;
    mixer.setTrackPan(track, pan);
}

void Session::toggleMute(std::size_t track) {
    std::lock_guard lock(mutex);
    if (track >= project.tracks.size()) return;
    Track& t = project.tracks[track];
    t.mute = !t.mute;
    mixer.setTrackMute(track, t.mute);
}

void Session::toggleSolo(std::size_t track) {
    std::lock_guard lock(mutex);
    if (track >= project.tracks.size()) return;
    Track& t = project.tracks[track];
    t.solo = !t.solo;
    mixer.setTrackSolo(track, t.solo);
}

void Session::setTrackFx(std::size_t track, const dsp::EffectParams& params) {
    std::lock_guard lock(mutex);
    if (track >= project.tracks.size()) return;
    project.tracks[track].fx = params;
    mixer.setTrackFx(track, params);
}

void Session::applyPreset(std::size_t track, const std::string& name) {
    std::lock_guard lock(mutex);
    if (track >= project.tracks.size()) return;
    const dsp::EffectParams params = dsp::presetByName(name);
    project.tracks[track].fx = params;
    mixer.setTrackFx(track, params);
    statusText = "Preset " + name;
}

void Session::setMaster(const MasterSettings& master) {
    std::lock_guard lock(mutex);
    project.master = master;
    mixer.setMaster(master);
}

void Session::addVocalTrack() {
    MixerEngine retired; // the old engine, destroyed after the lock is released
    std::unique_lock lock(mutex);
    if (project.tracks.size() >= kMaxProjectTracks) { // the file could not be opened again
        statusText = "A project holds at most " + std::to_string(kMaxProjectTracks) + " tracks";
        return;
    }
    Track track;
    track.id = makeId("trk");
    track.name = "Vocal " + std::to_string(project.tracks.size());
    track.type = TrackType::Vocal;
    track.fx = dsp::presetByName("vocal_studio");
    project.tracks.push_back(std::move(track));
    selectedTrack = project.tracks.size() - 1;
    rebuildGraph(lock, retired);
    statusText = "Added " + project.tracks.back().name;
}

} // namespace oxa
