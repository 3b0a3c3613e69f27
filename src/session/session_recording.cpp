// Recording takes: arming, the target track, starting and stopping a take,
// and reporting trouble during a take.
#include "session/session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "audio/wav_file.h"
#include "audio/wav_format.h"
#include "base/file_io.h"
#include "project/project_file.h"
#include "session/pending_take.h"

namespace oxa {

namespace {

constexpr int kPeakSlices = 2048;

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// The clip a kept take adds, at `startSec` on the timeline.
Clip takeClip(const std::string& takeId, double startSec, double lengthSec) {
    Clip clip;
    clip.id = makeId("clip");
    clip.assetId = takeId;
    clip.timelineStartSec = startSec;
    clip.lengthSec = lengthSec;
    clip.fadeInSec = 0.01;
    clip.fadeOutSec = 0.03;
    return clip;
}

} // namespace

void Session::armTrack(std::size_t index) {
    std::lock_guard lock(mutex);
    for (std::size_t j = 0; j < project.tracks.size(); ++j) {
        project.tracks[j].recordArmed = (j == index);
        mixer.setTrackArm(j, j == index);
    }
    selectedTrack = index;
}

Track* Session::armedTrack() {
    auto& tracks = project.tracks;
    if (tracks.empty()) return nullptr;
    for (Track& track : tracks)
        if (track.recordArmed) return &track;
    for (Track& track : tracks)
        if (track.type == TrackType::Vocal) return &track;
    return &tracks.back();
}

std::filesystem::path Session::pendingTakePath() const { return pendingTakePathFor(takePath); }

bool Session::startRecording(std::string& err) {
    std::lock_guard lock(mutex);
    if (recording) return true;
    Track* target = armedTrack();
    if (!target) {
        err = "No vocal track to arm";
        return false;
    }
    recordTrack = static_cast<int>(target - project.tracks.data());
    recordTrackId_ = target->id;
    recordStartFrame = mixer.transport.playheadFrames;
    recordStartSec_ = static_cast<double>(recordStartFrame) / std::max(1, sampleRate);
    takeId = makeId("take");
    takePath = sessionDir / "audio" / (takeId + ".wav");
    std::error_code folderError;
    if (!createFolders(takePath.parent_path(), folderError)) {
        err = "Cannot write the take into " + pathToUtf8(takePath.parent_path()) + ": " + fileErrorText(folderError);
        return false;
    }
    if (!takeWriter.start(takePath, sampleRate, 1)) {
        const std::error_code why = takeWriter.startError();
        err = why ? "Cannot write the take into " + pathToUtf8(takePath.parent_path()) + ": " + fileErrorText(why)
                  : "Could not start take writer";
        return false;
    }
    // Where the take belongs, written before any sample, so that a crash
    // during the take still leaves it recoverable.
    pendingRecordPath_ = pendingTakePath();
    try {
        writePendingTake(pendingRecordPath_,
                         PendingTake{takeId, recordTrackId_, recordStartSec_, sampleRate});
    } catch (const std::exception& e) {
        takeWriter.stop();
        removeFile(takePath);
        pendingRecordPath_.clear();
        err = e.what();
        return false;
    }
    takeFramesPushed_.store(0, std::memory_order_relaxed);
    takeFramesDropped_.store(0, std::memory_order_relaxed);
    playing = recording = true;
    mixer.transport.playing = mixer.transport.recording = true;
    statusText = "Recording dry take on " + target->name;
    return true;
}

bool Session::stopRecording(std::string& err) {
    std::lock_guard lock(mutex);
    return stopRecordingLocked(err);
}

// Trouble in the current or last take, as text for the status line; empty
// when there was none. Built here, on the user-interface thread, from the
// counters the device thread keeps and the flags the writer thread sets.
// During a take the amount kept is known only when input was dropped (what
// was offered minus what was dropped); at stop it is the file's length.
std::string Session::takeTroubleText(std::optional<std::uint64_t> keptFrames) const {
    const double rate = std::max(1, sampleRate);
    const std::uint64_t dropped = takeFramesDropped_.load(std::memory_order_relaxed);
    std::string text;
    const bool fileStopped = takeWriter.writeFailed() || takeWriter.limitReached();
    if (takeWriter.writeFailed())
        text = "writing the take failed (disk full or removed?)";
    else if (takeWriter.limitReached())
        text = "the take reached the 4 GiB limit of a WAV file and stopped growing";
    if (dropped > 0) {
        if (!text.empty()) text += "; ";
        text += secondsText(static_cast<double>(dropped) / rate) + " of input lost because the disk fell behind";
    }
    if (text.empty()) return text;
    if (!keptFrames && !fileStopped) {
        const std::uint64_t pushed = takeFramesPushed_.load(std::memory_order_relaxed);
        keptFrames = pushed > dropped ? pushed - dropped : 0;
    }
    if (keptFrames) text += "; " + secondsText(static_cast<double>(*keptFrames) / rate) + " kept";
    else text += "; what was written before stays in the take";
    return text;
}

bool Session::stopRecordingLocked(std::string& err) {
    if (!recording) return true;
    recording = false;
    mixer.transport.recording = false;
    takeWriter.stop();
    // The crash record goes only once the take is in the saved project (or
    // discarded): when the save fails, the next start still recovers the take.
    const std::filesystem::path pendingRecord = std::move(pendingRecordPath_);
    pendingRecordPath_.clear();
    const auto dropPendingRecord = [&] {
        if (!pendingRecord.empty()) removeFile(pendingRecord);
    };

    if (!std::filesystem::exists(takePath)) {
        dropPendingRecord();
        err = "Take file missing";
        return false;
    }
    try {
        AudioBuffer take = readWav(takePath);
        const std::string trouble = takeTroubleText(static_cast<std::uint64_t>(take.frames));
        if (take.frames < sampleRate / 20) {
            statusText = "Take too short — discarded";
            if (!trouble.empty()) statusText += " (" + trouble + ")";
            removeFile(takePath);
            dropPendingRecord();
            return true;
        }
        const double lengthSec = static_cast<double>(take.frames) / std::max(1, take.sampleRate);
        take = toSessionRate(std::move(take));
        peaks[takeId] = PeakStrip::build(take, kPeakSlices);
        assetAudio[takeId] = shareAudio(std::move(take));
        project.assets.push_back(AssetRef{takeId, relAudio(takeId + ".wav"), "take"});
        if (recordTrack >= 0 && static_cast<std::size_t>(recordTrack) < project.tracks.size()) {
            Clip clip = takeClip(takeId, recordStartSec_, lengthSec);
            selectedClipId = clip.id;
            project.tracks[static_cast<std::size_t>(recordTrack)].clips.push_back(std::move(clip));
            selectedTrack = static_cast<std::size_t>(recordTrack);
        }
        syncGraphLocked();
        saveProjectFile(projectPath, project);
        dropPendingRecord();
        statusText = "Take saved (dry). Effects stay live on the track.";
        if (!trouble.empty()) statusText += " Trouble: " + trouble + ".";
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

} // namespace oxa
