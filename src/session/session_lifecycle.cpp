// Construction, the default project, creating, opening and saving a session,
// the status record, waveform summaries and shutdown.
#include "session/session.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "audio/non_finite.h"
#include "audio/wav_file.h"
#include "dsp/demo_karaoke.h"
#include "dsp/resampler.h"
#include "base/file_io.h"
#include "project/finite_settings.h"
#include "project/project_file.h"
#include "session/asset_loading.h"

namespace oxa {

// Builds an asset path relative to the session folder: relAudio("karaoke.wav") gives
// "audio/karaoke.wav", the form kept in AssetRef::relativePath.
std::string relAudio(const std::string& name) { return "audio/" + name; }

// Finds the backing: the first Music track with clips whose first clip has decoded audio. A Music
// track whose first clip is undecoded is passed over, and nullptr means there is none. The pointer
// refers to the table's shared buffer.
const AudioBuffer* SessionKaraoke(const Project& project, const AssetTable& assetAudio) {
    for (const Track& track : project.tracks) {
        if (track.type != TrackType::Music || track.clips.empty()) continue;
        const auto found = assetAudio.find(track.clips.front().assetId);
        if (found != assetAudio.end() && found->second) return found->second.get();
    }
    return nullptr;
}

// Starts with the default three-track project and makes it the first history state, so there is
// nothing to undo yet.
Session::Session() {
    std::lock_guard lock(mutex_);
    defaultTracksLocked();
    history_.reset(project_);
    changedLocked();
}

// Same as the default constructor, with the take writer sized by takeRingSamples.
Session::Session(std::size_t takeRingSamples) : takeWriter_(takeRingSamples) {
    std::lock_guard lock(mutex_);
    defaultTracksLocked();
    history_.reset(project_);
    changedLocked();
}

// shutdown runs first, while the task and autosave threads can still serve it. Only then are both
// threads told to stop and joined; the flags are set under the mutex so a waiting thread sees them
// when woken.
Session::~Session() {
    shutdown();
    {
        std::lock_guard lock(mutex_);
        taskStopping_ = true;
        taskWake_.notify_all();
        autosaveStopping_ = true;
        autosaveWake_.notify_all();
    }
    if (taskThread_.joinable()) taskThread_.join();
    if (autosaveThread_.joinable()) autosaveThread_.join();
}

// The order matters: background loading and the running task stop first, and an active take is
// stopped. waitForTask then lets the take land, and the flush writes pending changes.
void Session::shutdown() {
    stopLoadingAudio();
    cancelTask();
    std::string ignored;
    {
        std::unique_lock lock(mutex_);
        if (recording_) {
            if (stopTakeLocked(lock, ignored, "The take could not be saved: ")) publishSceneLocked();
        }
    }
    // The take (and anything else queued) lands before the session goes,
    // and so does every change not yet saved.
    waitForTask(ignored);
    flushAutosave(ignored);
}

// Replaces the whole project, assets included, with three tracks. Only Vocal 1 is armed, and it is
// selected (index 1). The project is marked dirty.
void Session::defaultTracksLocked() {
    project_ = Project{};
    project_.name = "Corvanta";
    struct Row {
        const char* name;
        TrackType type;
        bool armed;
        const char* preset;
    };
    const Row rows[] = {{"Karaoke", TrackType::Music, false, "dry"},
                        {"Vocal 1", TrackType::Vocal, true, "vocal_studio"},
                        {"Vocal 2", TrackType::Vocal, false, "vocal_studio"}};
    for (const Row& row : rows) {
        Track track;
        track.id = makeId("trk");
        track.name = row.name;
        track.type = row.type;
        track.recordArmed = row.armed;
        track.fx = dsp::presetByName(row.preset);
        project_.tracks.push_back(std::move(track));
    }
    selectedTrack_ = 1;
    projectDirty_ = true;
}

AudioBuffer Session::toSessionRate(AudioBuffer buffer) const {
    return dsp::resampleTo(std::move(buffer), sampleRate_);
}

// Stored for later loads: loadAssetsLocked hands it to each decode job, and audio already decoded
// is not touched.
void Session::setAssetDecodeLimitBytes(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    assetDecodeLimitBytes_ = bytes;
}

// Decodes every registered asset at the session's rate, with its summary. A
// file that cannot be read (missing, broken, or outside the session folder)
// is listed in missingAssets; its clips play silence. The files are decoded
// on a few worker threads at once (each asset on its own, nothing shared);
// the results are entered in project order, so a later asset with the same
// id replaces an earlier one.
void Session::loadAssetsLocked() {
    AssetDecodeJob job;
    job.sessionDir = sessionDir_;
    job.limitBytes = assetDecodeLimitBytes_;
    const int rate = sampleRate_;
    // The rate is captured by value, so decode workers never read sampleRate_ outside the lock.
    job.rateHz = [rate] { return rate; };
    std::vector<DecodedAsset> results = decodeAssets(project_.assets, job);
    AssetLoadReport report = collectDecoded(project_.assets, results);
    missingAssets_ = std::move(report.missing);
    repairedAssets_ = std::move(report.notes);
    assetAudio_.swap(report.audio);
    peaks_.swap(report.peaks);
    scenePeaks_.reset();
    // `report` now holds the previous table; the mixer still shares its
    // buffers until the next graph rebuild releases them on this thread.
}

void Session::registerAssetLocked(const AssetRef& asset, SharedAudio audio, SharedPeaks peaks) {
    // An asset with the same id is dropped first, so the id stays unique and the new one ends the
    // list.
    std::erase_if(project_.assets, [&](const AssetRef& a) { return a.id == asset.id; });
    project_.assets.push_back(asset);
    storeAudioLocked(asset.id, std::move(audio), std::move(peaks));
}

void Session::storeAudioLocked(const std::string& id, SharedAudio audio, SharedPeaks peaks) {
    assetAudio_[id] = std::move(audio);
    // A null summary removes any stale one rather than keeping a strip of the old audio.
    if (peaks) peaks_[id] = std::move(peaks);
    else peaks_.erase(id);
    scenePeaks_.reset();
    // A missing-file entry is cleared only when it is the path of an asset with this id. For
    // example, storing audio for id "karaoke" clears "audio/karaoke.wav" if that asset points
    // there.
    std::erase_if(missingAssets_, [&](const std::string& path) {
        return std::any_of(project_.assets.begin(), project_.assets.end(),
                           [&](const AssetRef& a) { return a.id == id && a.relativePath == path; });
    });
}

void Session::registerRenderLocked(const RenderedAsset& render) {
    registerAssetLocked(AssetRef{render.id, render.relativePath, "render"}, render.audio, render.peaks);
}

// Folders are created before any state changes. A later failure (writing the demo WAV or the
// project file) is reported in err with the state reached so far, and changedLocked runs on both
// paths so the window shows it.
bool Session::createNew(const std::filesystem::path& dir, const std::string& name, std::string& err) {
    std::lock_guard lock(mutex_);
    try {
        for (const char* folder : {"audio", "export"}) {
            std::error_code error;
            if (!createFolders(dir / folder, error))
                throw std::filesystem::filesystem_error("Cannot create folder", dir / folder, error);
        }
        defaultTracksLocked();
        project_.name = name.empty() ? "Untitled Session" : name;
        project_.sampleRate = sampleRate_;
        sessionDir_ = dir;
        projectPath_ = dir / "project.oxaproj";
        assetAudio_.clear();
        peaks_.clear();
        missingAssets_.clear();

        // A 16-second demo bed at the session's rate is written and registered under the id
        // "karaoke", which the first track's clip refers to.
        AudioBuffer bed = makeDemoKaraoke(sampleRate_, 16.0f);
        writeWavFloat32(dir / "audio" / "karaoke_demo.wav", bed);
        Clip clip;
        clip.id = makeId("clip");
        clip.assetId = "karaoke";
        // For example, 768000 frames at 48000 Hz gives 16.0 s; max(1, ...) keeps a zero rate from
        // dividing by zero.
        clip.lengthSec = static_cast<double>(bed.frames) / std::max(1, bed.sampleRate);
        clip.fadeInSec = 0.01;
        clip.fadeOutSec = 0.04;
        project_.tracks[0].clips = {clip};
        auto peaks = std::make_shared<const PeakStrip>(PeakStrip::build(bed, kPeakSlices));
        registerAssetLocked(AssetRef{"karaoke", relAudio("karaoke_demo.wav"), "karaoke"}, shareAudio(std::move(bed)),
                            std::move(peaks));
        saveProjectFile(projectPath_, project_);

        // The transport goes back to the start and stops.
        playing_.store(false);
        seekRequest_.store(0);
        playhead_.store(0);
        statusText_ = "Demo karaoke loaded. Import your own WAV or press Rec to stack vocals.";
        // The new session becomes the only history state, so undo cannot reach the previous
        // session.
        history_.reset(project_);
        changedLocked();
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        changedLocked();
        return false;
    }
}

// Settings are made finite before anything uses them. A missing or non-positive rate falls back to
// 48000 Hz and is written back, so the project and the session agree.
void Session::adoptOpenedProjectLocked(Project project, const std::filesystem::path& projectFile) {
    makeSettingsFinite(project);
    project_ = std::move(project);
    sessionDir_ = projectFile.parent_path();
    projectPath_ = projectFile;
    sampleRate_ = project_.sampleRate > 0 ? project_.sampleRate : 48000;
    project_.sampleRate = sampleRate_;
}

bool Session::open(const std::filesystem::path& projectFile, std::string& err) {
    std::lock_guard lock(mutex_);
    try {
        // loadProjectFile runs before anything is changed, so a file that fails to load leaves the
        // open session as it was. Unreadable assets do not fail the open; they show in the status
        // text.
        adoptOpenedProjectLocked(loadProjectFile(projectFile), projectFile);
        loadAssetsLocked();
        statusText_ = "Opened " + project_.name + assetTroubleText(missingAssets_, repairedAssets_);
        history_.reset(project_);
        changedLocked();
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

// Takes a ready-made project and its audio, building a waveform summary for each non-null buffer.
// The project's rate wins unless it is zero or negative, and the selection is clamped to the last
// track.
void Session::adoptProject(Project project, AssetTable audio) {
    std::lock_guard lock(mutex_);
    project_ = std::move(project);
    if (project_.sampleRate <= 0) project_.sampleRate = sampleRate_;
    sampleRate_ = project_.sampleRate;
    assetAudio_.clear();
    peaks_.clear();
    for (auto& [id, buffer] : audio)
        if (buffer) storeAudioLocked(id, buffer, std::make_shared<const PeakStrip>(PeakStrip::build(*buffer, kPeakSlices)));
    selectedTrack_ = std::min<std::size_t>(selectedTrack_, project_.tracks.empty() ? 0 : project_.tracks.size() - 1);
    history_.reset(project_);
    changedLocked();
}

// Applies an arbitrary edit, then reconciles summaries: one is dropped where its audio is gone and
// rebuilt where the frame count changed, e.g. a buffer trimmed from 48000 to 24000 frames. The
// result is recorded as a history step named "edit".
void Session::editProject(const std::function<void(Project&, AssetTable&)>& edit) {
    std::lock_guard lock(mutex_);
    edit(project_, assetAudio_);
    for (auto it = peaks_.begin(); it != peaks_.end();) {
        const auto audio = assetAudio_.find(it->first);
        if (audio == assetAudio_.end() || !audio->second) it = peaks_.erase(it);
        else ++it;
    }
    for (const auto& [id, buffer] : assetAudio_) {
        if (!buffer) continue;
        const auto found = peaks_.find(id);
        if (found == peaks_.end() || !found->second || found->second->frames != buffer->frames)
            peaks_[id] = std::make_shared<const PeakStrip>(PeakStrip::build(*buffer, kPeakSlices));
    }
    scenePeaks_.reset();
    if (selectedTrack_ >= project_.tracks.size()) selectedTrack_ = project_.tracks.empty() ? 0 : project_.tracks.size() - 1;
    changedLocked();
    recordStepLocked("edit");
}

// Only the paths change; nothing is written or loaded.
void Session::useFolder(const std::filesystem::path& dir) {
    std::lock_guard lock(mutex_);
    sessionDir_ = dir;
    projectPath_ = dir / "project.oxaproj";
    publishSceneLocked();
}

bool Session::save(std::string& err) {
    // The ticket is taken under the lock and written without it, so disk I/O never blocks the
    // session's other callers.
    SaveTicket ticket;
    {
        std::lock_guard lock(mutex_);
        if (projectPath_.empty()) {
            err = "No session folder";
            return false;
        }
        ticket = saveTicketLocked();
        autosaveDue_.reset(); // this save holds every change so far
    }
    try {
        writeSave(ticket);
    } catch (const std::exception& e) {
        err = e.what();
        std::lock_guard lock(mutex_);
        scheduleAutosaveLocked(); // still unsaved: tried again
        return false;
    }
    std::lock_guard lock(mutex_);
    statusText_ = "Project saved";
    publishSceneLocked();
    return true;
}

void Session::appendStatus(const std::string& text) {
    std::lock_guard lock(mutex_);
    statusText_ += text;
    publishSceneLocked();
}

// Reads only the published scene and atomics, never the mutex. A bpm of 1 or less reads as 0 and
// an empty key as a dash. Task progress is filled in only while a task name is shown.
SessionStatus Session::status() const {
    const std::shared_ptr<const SessionScene> picture = scene();
    SessionStatus s;
    const double rate = static_cast<double>(std::max(1, picture->sampleRate));
    const bool takeOn = recordActive_.load(std::memory_order_relaxed);
    s.playing = playing_.load(std::memory_order_relaxed) || takeOn;
    s.recording = takeOn;
    // A count-in before 0 shows as 0: the song has not begun.
    s.positionSec = std::max(0.0, static_cast<double>(playhead_.load(std::memory_order_relaxed)) / rate);
    s.durationSec = static_cast<double>(picture->durationFrames) / rate;
    s.inputPeak = inputPeak.load(std::memory_order_relaxed);
    s.outputPeak = outputPeak.load(std::memory_order_relaxed);
    s.lufs = meterLufs_.load(std::memory_order_relaxed);
    s.shortTermLufs = meterShortTermLufs_.load(std::memory_order_relaxed);
    s.truePeakDb = meterTruePeakDb_.load(std::memory_order_relaxed);
    s.peak = meterPeak_.load(std::memory_order_relaxed);
    s.clipCount = meterClips_.load(std::memory_order_relaxed);
    const Project& project = *picture->project;
    s.bpm = project.song.bpm > 1.0f ? project.song.bpm : 0.0f;
    s.keyName = project.song.keyName.empty() ? "\u2014" : project.song.keyName;
    s.message = picture->message;
    if (takeOn) {
        const std::string trouble = takeTroubleText(std::nullopt, picture->sampleRate);
        if (!trouble.empty()) s.message += " \u2014 " + trouble;
    }
    s.taskName = picture->taskName;
    if (!s.taskName.empty()) s.taskProgress = taskControl_.progress();
    return s;
}

std::int64_t Session::durationFrames() const {
    std::lock_guard lock(mutex_);
    return durationFramesLocked();
}

// At least one second long. Each clip end is rounded to the nearest frame: start 2.0 s plus length
// 3.5 s at 48000 Hz gives 264000.5, so 264000 frames. NaN or non-positive ends are skipped, and
// huge ones are capped below the int64 limit.
std::int64_t Session::durationFramesLocked() const {
    std::int64_t longest = sampleRate_;
    for (const Track& track : project_.tracks) {
        for (const Clip& clip : track.clips) {
            const double end = (clip.timelineStartSec + clip.lengthSec) * sampleRate_ + 0.5;
            if (!(end > 0)) continue;
            const auto frames = static_cast<std::int64_t>(std::min(end, 4.0e18));
            longest = std::max(longest, frames);
        }
    }
    return longest;
}

// A cached summary is returned whatever slices asks for. Otherwise one is built from decoded audio
// with at least one slice, then cached and published. An unknown or undecoded id gives an empty
// strip.
PeakStrip Session::waveform(const std::string& assetId, int slices) {
    std::lock_guard lock(mutex_);
    if (const auto found = peaks_.find(assetId); found != peaks_.end() && found->second) return *found->second;
    if (const auto audio = assetAudio_.find(assetId); audio != assetAudio_.end() && audio->second) {
        auto strip = std::make_shared<const PeakStrip>(PeakStrip::build(*audio->second, std::max(1, slices)));
        peaks_[assetId] = strip;
        scenePeaks_.reset();
        publishSceneLocked();
        return *strip;
    }
    return PeakStrip{};
}

// These accessors copy under the lock, so no caller keeps a reference into state the lock guards.
const Project Session::project() const {
    std::lock_guard lock(mutex_);
    return project_;
}

const AssetTable Session::assetAudio() const {
    std::lock_guard lock(mutex_);
    return assetAudio_;
}

const std::string Session::statusText() const {
    std::lock_guard lock(mutex_);
    return statusText_;
}

std::size_t Session::selectedTrack() const {
    std::lock_guard lock(mutex_);
    return selectedTrack_;
}

std::string Session::selectedClipId() const {
    std::lock_guard lock(mutex_);
    return selectedClipId_;
}

int Session::sampleRate() const {
    std::lock_guard lock(mutex_);
    return sampleRate_;
}

int Session::deviceBlock() const {
    std::lock_guard lock(mutex_);
    return deviceBlock_;
}

std::filesystem::path Session::sessionDir() const {
    std::lock_guard lock(mutex_);
    return sessionDir_;
}

std::filesystem::path Session::projectPath() const {
    std::lock_guard lock(mutex_);
    return projectPath_;
}

std::filesystem::path Session::takeFile() const {
    std::lock_guard lock(mutex_);
    return takePath_;
}

std::vector<std::string> Session::missingAssets() const {
    std::lock_guard lock(mutex_);
    return missingAssets_;
}

} // namespace oxa
