// Recording takes: arming, the target track, starting and stopping a take,
// and reporting trouble during a take.
#include "session/session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "audio/non_finite.h"
#include "audio/wav_file.h"
#include "audio/wav_format.h"
#include "base/file_io.h"
#include "base/number_text.h"
#include "project/project_file.h"
#include "dsp/resampler.h"
#include "session/loop_takes.h"
#include "session/pending_take.h"
#include "session/take_placement.h"

namespace oxa {

namespace {

std::string secondsText(double seconds) { return fixedText(seconds, 1) + " s"; }

// The clip a kept take adds, where `placement` puts it.
} // namespace

void Session::armTrack(std::size_t index) {
    std::lock_guard lock(mutex_);
    bool needsNewLines = false;
    for (std::size_t j = 0; j < project_.tracks.size(); ++j) {
        const bool hadLines = trackNeedsLines(project_.tracks[j]);
        project_.tracks[j].recordArmed = (j == index);
        needsNewLines = needsNewLines || (!hadLines && trackNeedsLines(project_.tracks[j]));
        EngineCommand command;
        command.kind = EngineCommand::Kind::Arm;
        command.track = static_cast<std::uint32_t>(j);
        command.on = j == index;
        sendLocked(command);
    }
    if (index < project_.tracks.size()) selectedTrack_ = index;
    projectDirty_ = true;
    // An armed track hears the input through its echo and reverb: their lines
    // come with a new engine, built here.
    if (needsNewLines) changedLocked();
    else publishSceneLocked();
    recordStepLocked("arm");
}

const Track* Session::armedTrackLocked() const {
    const auto& tracks = project_.tracks;
    if (tracks.empty()) return nullptr;
    for (const Track& track : tracks)
        if (track.recordArmed) return &track;
    for (const Track& track : tracks)
        if (track.type == TrackType::Vocal) return &track;
    return &tracks.back();
}

int Session::recordTargetIndex() const {
    std::lock_guard lock(mutex_);
    const Track* target = armedTrackLocked();
    return target ? static_cast<int>(target - project_.tracks.data()) : -1;
}

void Session::setTakeLimitBytes(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    takeWriter_.setMaxDataBytes(bytes);
}

bool Session::startRecording(std::string& err) {
    std::lock_guard lock(mutex_);
    if (recording_) return true;
    // A take over a backing that is not loaded yet would be sung to silence.
    if (refuseWhileLoadingLocked(err)) return false;
    // A take may run beside an export, not beside work that changes the project.
    const bool projectTask = (taskRunning_ && taskChangesProject_) ||
                             std::any_of(taskQueue_.begin(), taskQueue_.end(),
                                         [](const QueuedTask& t) { return t.changesProject; });
    if (projectTask) {
        refuseDuringTaskLocked(err);
        return false;
    }
    const Track* target = armedTrackLocked();
    if (!target) {
        err = "No vocal track to arm";
        return false;
    }
    recordTrackId_ = target->id;
    recordRequestFrame_ = playhead_.load();
    takeId_ = makeId("take");
    takePath_ = sessionDir_ / "audio" / (takeId_ + ".wav");
    std::error_code folderError;
    if (!createFolders(takePath_.parent_path(), folderError)) {
        err = "Cannot write the take into " + pathToUtf8(takePath_.parent_path()) + ": " + fileErrorText(folderError);
        return false;
    }
    if (!takeWriter_.start(takePath_, sampleRate_, 1)) {
        const std::error_code why = takeWriter_.startError();
        err = why ? "Cannot write the take into " + pathToUtf8(takePath_.parent_path()) + ": " + fileErrorText(why)
                  : "Could not start take writer";
        return false;
    }
    // Where the take belongs, written before any sample, so that a crash
    // during the take still leaves it recoverable.
    pendingRecordPath_ = pendingTakePathFor(takePath_);
    const double startSec = static_cast<double>(recordRequestFrame_) / std::max(1, sampleRate_);
    try {
        const LoopFrames loop = loopFramesOf(project_, std::max(1, sampleRate_));
        writePendingTake(pendingRecordPath_,
                         PendingTake{takeId_, recordTrackId_, startSec, sampleRate_,
                                     static_cast<int>(std::clamp<std::int64_t>(roundTripFrames_, 0, 1 << 30)),
                                     loop.active() ? loop.startSec : 0.0, loop.active() ? loop.endSec : 0.0});
    } catch (const std::exception& e) {
        takeWriter_.stop();
        removeFile(takePath_);
        pendingRecordPath_.clear();
        err = e.what();
        return false;
    }
    takeFramesPushed_.store(0);
    takeFramesDropped_.store(0);
    takeStartFrame_.store(-1);
    startCountInLocked();
    recording_ = true;
    playing_.store(true);
    // The writer runs before the audio thread sees the flag.
    recordActive_.store(true, std::memory_order_seq_cst);
    statusText_ = "Recording dry take on " + target->name;
    publishSceneLocked();
    return true;
}

bool Session::beginStopRecording(std::string& err) {
    std::unique_lock lock(mutex_);
    const bool ok = stopTakeLocked(lock, err, "The take could not be saved: ");
    publishSceneLocked();
    return ok;
}

bool Session::stopRecording(std::string& err) {
    if (!beginStopRecording(err)) return false;
    return waitForTask(err);
}

// Trouble in the current or last take, as text for the status line; empty
// when there was none. Built here, on the user-interface thread, from the
// counters the device thread keeps and the flags the writer thread sets.
// During a take the amount kept is known only when input was dropped (what
// was offered minus what was dropped); at stop it is the file's length.
std::string Session::takeTroubleText(std::optional<std::uint64_t> keptFrames, int sampleRate) const {
    const double rate = std::max(1, sampleRate);
    const std::uint64_t dropped = takeFramesDropped_.load(std::memory_order_relaxed);
    std::string text;
    const bool fileStopped = takeWriter_.writeFailed() || takeWriter_.limitReached();
    if (takeWriter_.writeFailed())
        text = "writing the take failed (disk full or removed?)";
    else if (takeWriter_.limitReached())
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

// Stops the input reaching the take, closes the file, and queues the
// read-back, summary, registration and save as a background task (never
// refused, never cancelled: a take always lands). The playhead and the
// transport go on as they were.
bool Session::stopTakeLocked(std::unique_lock<std::mutex>& lock, std::string& err, const std::string& failurePrefix) {
    (void)lock;
    if (!recording_) return true;
    recording_ = false;
    recordActive_.store(false, std::memory_order_seq_cst);
    // A block that began before the flag was cleared may still push input.
    link_.quiesce();
    takeWriter_.stop();

    const std::int64_t firstFrame = takeStartFrame_.load();
    const std::int64_t startFrame = firstFrame >= 0 ? firstFrame : recordRequestFrame_;
    struct Take {
        std::string id;
        std::filesystem::path file;
        std::filesystem::path pendingRecord;
        std::string trackId;
        std::int64_t firstFrame = 0;
        std::int64_t roundTripFrames = 0;
        int sampleRate = 48000;
        LoopFrames loop; // the loop cannot change during a take
    };
    auto take = std::make_shared<Take>(Take{takeId_, takePath_, std::move(pendingRecordPath_), recordTrackId_,
                                            startFrame, roundTripFrames_, std::max(1, sampleRate_),
                                            loopFramesOf(project_, std::max(1, sampleRate_))});
    pendingRecordPath_.clear();
    statusText_ = "Saving the take\u2026";

    if (!std::filesystem::exists(take->file)) {
        if (!take->pendingRecord.empty()) removeFile(take->pendingRecord);
        err = "Take file missing";
        return false;
    }
    QueuedTask task{"Saving the take", true, false, {}, failurePrefix};
    task.work = [this, take](TaskContext& context) -> TaskResult {
        AudioBuffer audio = readWav(take->file);
        // No new take starts before this task has ended, so the counters are this take's.
        const std::string trouble = takeTroubleText(static_cast<std::uint64_t>(audio.frames), audio.sampleRate);
        if (audio.frames < context.sampleRate / 20) {
            std::string text = "Take too short \u2014 discarded";
            if (!trouble.empty()) text += " (" + trouble + ")";
            return TaskResult{[this, text] { statusText_ = text; },
                              [take] {
                                  removeFile(take->file);
                                  if (!take->pendingRecord.empty()) removeFile(take->pendingRecord);
                              }};
        }
        const double lengthSec = static_cast<double>(audio.frames) / std::max(1, audio.sampleRate);
        replaceNonFinite(audio); // before resampling spreads a NaN to its neighbours
        audio = dsp::resampleTo(std::move(audio), context.sampleRate);
        auto peaks = std::make_shared<const PeakStrip>(PeakStrip::build(audio, kPeakSlices));
        SharedAudio shared = shareAudio(std::move(audio));
        return TaskResult{
            [this, take, trouble, lengthSec, shared, peaks] {
                registerAssetLocked(AssetRef{take->id, relAudio(take->id + ".wav"), "take"}, shared, peaks);
                auto track = std::find_if(project_.tracks.begin(), project_.tracks.end(),
                                          [&](const Track& t) { return t.id == take->trackId; });
                std::size_t passes = 1;
                if (track != project_.tracks.end()) {
                    // One clip per pass of the loop, the newest last (in front).
                    const std::vector<TakePlacement> placements = placeTakePasses(
                        take->firstFrame, take->roundTripFrames, take->sampleRate, lengthSec, take->loop);
                    passes = placements.size();
                    for (const TakePlacement& placement : placements) {
                        Clip clip = takeClip(take->id, placement);
                        selectedClipId_ = clip.id;
                        track->clips.push_back(std::move(clip));
                    }
                    selectedTrack_ = static_cast<std::size_t>(track - project_.tracks.begin());
                }
                changedLocked();
                recordStepLocked("take");
                statusText_ = passes > 1 ? "Take saved (dry): " + std::to_string(passes) +
                                               " loop passes, the newest in front. Effects stay live on the track."
                                         : std::string("Take saved (dry). Effects stay live on the track.");
                if (!trouble.empty()) statusText_ += " Trouble: " + trouble + ".";
            },
            // The crash record goes only once the take is in the saved
            // project: when the save fails, the next start still recovers it.
            [take] {
                if (!take->pendingRecord.empty()) removeFile(take->pendingRecord);
            }};
    };
    queueTaskLocked(std::move(task));
    return true;
}

void Session::setRoundTripLatencyFrames(std::int64_t frames) {
    std::lock_guard lock(mutex_);
    roundTripFrames_ = std::max<std::int64_t>(frames, 0);
}

std::int64_t Session::roundTripLatencyFrames() const {
    std::lock_guard lock(mutex_);
    return roundTripFrames_;
}

} // namespace oxa
