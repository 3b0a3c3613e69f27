#pragma once
// The session: the one controller that owns the live project, the decoded
// audio of every asset, the waveform summaries, the take writer, the
// transport, the selection and the status line, and feeds the audio thread.
//
// Data flow. Every user action is a Session operation. It takes the
// controller lock (never for long, never shared with the audio thread),
// changes the project, and brings the audio thread and the window up to date
// in one of two ways:
//   - a single setting (volume, pan, mute, solo, arm, effects, master) goes
//     to the running engine as a command through the engine link's wait-free
//     queue;
//   - anything else (clips, tracks, assets, the rate) builds a new engine
//     from the project on the controller's thread and publishes it; the
//     audio thread adopts it at its next block boundary, keeping the
//     playhead, the transport and the effect tails of the tracks it keeps.
// After each change the session publishes an immutable scene (project,
// selection, waveform summaries, message) that the window paints from.
//
// Long work (export, import, the assistants, Pitch + NR, the end of a take)
// runs as the one background task on the task thread, against copies of what
// it needs (a project copy and the shared, immutable decoded audio). It
// reports progress, can be cancelled, and applies its result in one short
// step under the controller lock; the project file is then written outside
// the lock. Cancelling leaves the project and the session's files as before.
//
// Threads:
//   - user-interface thread: every operation below.
//   - start-up thread: setDeviceBlock() only, like a user operation.
//   - task thread: the work of a background task, then its apply step under
//     the controller lock.
//   - device thread: processAudio() only. It takes no lock, allocates and
//     waits for nothing, and drops no last reference (replaced engines go
//     back to the controller to be destroyed). It reads the transport
//     requests from atomics and publishes the playhead, the meters, the
//     input and output peaks and the take counters through atomics.
//   - take writer's thread: never touches the session.
//   scene() and status() take only the scene's own small lock (held for a
//   pointer copy), so a paint never waits for an operation.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio/audio_buffer.h"
#include "audio/background_wav_writer.h"
#include "base/folder_lock.h"
#include "base/system_memory.h"
#include "base/nonblocking.h"
#include "dsp/effect_params.h"
#include "dsp/peak_strip.h"
#include "engine/asset_table.h"
#include "engine/engine_link.h"
#include "engine/loudness_meter.h"
#include "engine/mixer_engine.h"
#include "engine/render_control.h"
#include "engine/track_meter_board.h"
#include "project/project_history.h"
#include "project/project_model.h"
#include "session/assistant_support.h"
#include "session/live_session.h"

namespace oxa {

using PeakTable = std::unordered_map<std::string, SharedPeaks>;

// What the window paints: an immutable picture of the session after its
// last change. Copying it copies pointers, never the project.
struct SessionScene {
    std::shared_ptr<const Project> project = std::make_shared<const Project>();
    std::shared_ptr<const PeakTable> peaks = std::make_shared<const PeakTable>();
    std::size_t selectedTrack = 0;
    std::string selectedClipId;
    std::string message;
    std::string taskName; // the background task running, empty when none
    bool loadingAudio = false; // clips without a summary are still loading
    int sampleRate = 48000;
    std::int64_t durationFrames = 48000;
};

// What the window shows, built by Session::status().
struct SessionStatus {
    bool playing = false;
    bool recording = false;
    double positionSec = 0.0;
    double durationSec = 0.0;
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    float lufs = -70.0f;          // integrated since the meters' last reset
    float shortTermLufs = -70.0f; // the last 3 s
    float truePeakDb = -70.0f;    // dBTP hold since the meters' last reset
    float peak = 0.0f;
    int clipCount = 0;
    float bpm = 120.0f; // 0 while the song is not analysed
    std::string keyName;
    std::string message;
    std::string taskName; // the background task running, empty when none
    float taskProgress = 0.0f;
};

// How a background task ended, for the window's message.
struct TaskOutcome {
    std::string name;
    bool ok = true;
    bool cancelled = false;
    std::string error; // the failure text when !ok
};

// What REC, undo, export and the assistants say while the audio of an open is loading.
inline constexpr const char* kStillLoadingText = "Still loading the audio \u2014 try again in a moment";

// "audio/" + name: the relative path under which every new audio file is registered.
std::string relAudio(const std::string& name);

// The backing track's decoded audio: the first clip of the first music track
// whose asset is decoded, or null.
const AudioBuffer* SessionKaraoke(const Project& project, const AssetTable& assetAudio);

// What the work of a background task gets: copies taken when it began.
struct TaskContext {
    Project project;   // a copy of the project
    AssetTable audio;  // the shared, immutable decoded audio
    std::filesystem::path sessionDir;
    int sampleRate = 48000;
    RenderControl* control = nullptr;
    std::vector<std::filesystem::path>* createdFiles = nullptr; // removed when the task does not land
};
struct RecoveredTake;
struct DecodedAsset;

class Session {
public:
    Session();
    // takeRingSamples sizes the take writer's queue (tests provoke drops with a tiny one).
    explicit Session(std::size_t takeRingSamples);
    // Finishes a take still recording (as shutdown() does), waits for the
    // background task, then releases everything.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ---- Lifecycle (session_lifecycle.cpp) --------------------------------
    // A fresh session in `dir` with the demo backing bed; saves the project.
    bool createNew(const std::filesystem::path& dir, const std::string& name, std::string& err);
    // Loads a project and its audio. Audio files that are missing or unreadable
    // (or whose path leaves the session folder) do not fail the open: their
    // clips stay and play silence, and the status line names them.
    bool open(const std::filesystem::path& projectFile, std::string& err);
    // The same, with the audio decoded in the background (the window's
    // start-up): the project (tracks, clips, settings) is there when it
    // returns; the audio loads as the background task "Loading the audio"
    // with progress. Until it lands, clips whose audio is not decoded play
    // silence and have no summary; REC, undo, export and the assistants are
    // refused with kStillLoadingText. Then the engine gets the audio and the
    // status line says what was loaded and what was not. Loading is no undo
    // step and writes nothing; Esc does not stop it, closing does
    // (session_loading.cpp).
    bool openInBackground(const std::filesystem::path& projectFile, std::string& err);
    // True until the loading of openInBackground has ended (landed or stopped).
    bool loadingAudio() const;
    // Waits until loadingAudio() is false.
    void waitForLoading();
    // Tests: called on a loading thread before each asset file is decoded.
    void setAssetLoadHook(std::function<void(const std::string& relativePath)> hook);
    bool save(std::string& err);
    // Replaces the project and its decoded audio in memory (no file is read
    // or written); summaries are built for the audio given.
    void adoptProject(Project project, AssetTable audio);
    // Changes the project and its decoded audio in one step, as an operation
    // does: the engine and the scene follow (summaries are built for new
    // audio). For tools and tests that set a project up directly.
    void editProject(const std::function<void(Project&, AssetTable&)>& edit);
    // Uses `dir` as the session folder (project file "project.oxaproj" in it)
    // without reading or writing anything.
    void useFolder(const std::filesystem::path& dir);
    // Takes cut off by a crash, completed and put into the project (saved);
    // returns the text for the status line, empty when there were none.
    std::string recoverPendingTakes();
    // Keeps the session folder locked for as long as the session lives (an
    // empty lock releases it).
    void holdFolderLock(FolderLock lock);
    // Appends `text` to the status line.
    void appendStatus(const std::string& text);
    // The transport, the meters and the message; lock-free apart from the scene's pointer copy.
    SessionStatus status() const;
    // The picture the window paints.
    std::shared_ptr<const SessionScene> scene() const;
    // A stored summary, or one built now from decoded audio (and kept).
    PeakStrip waveform(const std::string& assetId, int slices);
    // Completes a take still recording exactly as stopRecording does, so it is
    // in the project, after cancelling a background task. Called by the window
    // at close and by the destructor.
    void shutdown();

    // Reading the controller's state (user-interface thread; each takes the
    // controller lock for a copy).
    // Const copies: a test that writes into one gets a compile error, not a silent no-op.
    const Project project() const;
    const AssetTable assetAudio() const;
    const std::string statusText() const;
    std::size_t selectedTrack() const;
    std::string selectedClipId() const;
    int sampleRate() const;
    int deviceBlock() const;
    std::filesystem::path sessionDir() const;
    std::filesystem::path projectPath() const;
    // Asset files that could not be read at the last open or rate change
    // (relative paths as stored in the project).
    std::vector<std::string> missingAssets() const;
    // The largest decoded audio (frames × channels × 4 bytes) one asset may
    // take when it is loaded; a larger one is skipped and named in the status
    // line, and its clips stay (silent). Half the physical memory unless
    // changed (tests lower it).
    void setAssetDecodeLimitBytes(std::uint64_t bytes);
    // The WAV file of the take being recorded, or of the last one.
    std::filesystem::path takeFile() const;
    // Timeline length in frames, at least one second.
    std::int64_t durationFrames() const;
    // The frame at which the next block starts, as the audio thread last published it.
    std::int64_t playheadFrames() const noexcept { return playhead_.load(std::memory_order_relaxed); }

    // ---- Transport and the audio path (session_transport.cpp) -------------
    // Device thread only. inL/inR may be null; outL/outR receive `frames` samples.
    void processAudio(int frames, const float* inL, const float* inR, float* outL,
                      float* outR) noexcept OXA_NONBLOCKING;
    // The device's rate and largest block; decoded audio is converted to the new rate.
    void setDeviceBlock(int rate, int block);
    // How much later the input hears what the output played, in device
    // frames (the host's figures plus the user's calibration): kept takes are
    // placed that much earlier. Not on the device thread.
    void setRoundTripLatencyFrames(std::int64_t frames);
    std::int64_t roundTripLatencyFrames() const;
    bool startPlayback();
    void stopPlayback();
    // Moves the playhead. Refused during a take ("Stop recording first"): the
    // take is placed where REC was pressed, so a jump would put what was sung
    // against music the singer never heard (and split loop passes wrongly).
    bool seekSeconds(double seconds, std::string& err);
    void seekSeconds(double seconds) {
        std::string refused;
        seekSeconds(seconds, refused);
    }
    // The audio device stopped calling back (the audio host's watchdog
    // thread): the transport stops where it stood, a take is kept as STOP
    // keeps it, and the status line says so, then `next` (what the host
    // does about it) (session_device.cpp).
    void deviceStopped(const std::string& next);

    // ---- Recording (session_recording.cpp) ---------------------------------
    void armTrack(std::size_t index);
    // The track the next take goes to (the armed one, else the first vocal
    // track, else the last track), or -1 without tracks.
    int recordTargetIndex() const;
    // The largest take a WAV file may hold, in data bytes (tests lower it).
    void setTakeLimitBytes(std::uint64_t bytes);
    // Samples waiting in the take writer's queue, and its size (tests pace their input with these).
    std::uint64_t takeQueuedSamples() const { return takeWriter_.queuedSamples(); }
    std::uint64_t takeQueueCapacity() const { return takeWriter_.ringCapacity(); }
    bool startRecording(std::string& err);
    // Stops the take and keeps it (waits for the read-back and the save).
    bool stopRecording(std::string& err);
    // The same, with the read-back, summary and save as a background task.
    bool beginStopRecording(std::string& err);

    // ---- Metronome and count-in (session_click.cpp) -----------------------
    // The click settings live in the project (they follow its tempo); each
    // change is an undoable step. The click is heard, never recorded or exported.
    void toggleMetronome();
    // With the count-in on, REC from a stopped transport starts playback one
    // bar (4 beats of the song's tempo) before the playhead with clicks, and
    // the take starts exactly at the playhead. Less than a bar from 0, the bar
    // starts before 0 (the backing is silent there).
    void toggleCountIn();
    // The click's level at the output, -60 … 0 dB.
    void setClickLevelDb(float levelDb);
    // ---- The loop range (session_loop.cpp) ----------------------------------
    // Sets the loop (ends in either order, a start before 0 counts as 0) and
    // switches it on: one undoable step. While it is on, playback wraps from
    // its end to its start, and a take recorded from before its end becomes
    // one clip per pass (session/loop_takes.h). Refused (false, err and the
    // status line say why) during a take or for a loop shorter than 0.1 s.
    bool setLoopRange(double startSec, double endSec, std::string& err);
    // The loop on or off (undoable); refused during a take, or with no range set.
    bool toggleLoop(std::string& err);

    // ---- Editing and track settings (session_editing.cpp) ------------------
    bool selectClip(std::size_t track, const std::string& clipId);
    void setSelectedTrack(std::size_t track);
    bool splitAtPlayhead();
    bool deleteSelectedClip();
    bool moveSelectedClip(double timelineStartSec);
    // Moves the selected clip to another track at a new start (the track and
    // clip stay selected). False for a track out of range, a bus, or a clip
    // that is not music landing on the music track.
    bool moveSelectedClipToTrack(std::size_t trackIndex, double timelineStartSec);
    bool trimSelectedClip(double sourceOffsetSec, double lengthSec);
    // Where takes overlap on a vocal track the newest plays; this makes the
    // selected clip the newest (choosing a take). False without a selection.
    bool bringSelectedClipToFront();
    void setTrackVolume(std::size_t track, float volumeDb);
    void setTrackPan(std::size_t track, float pan);
    void toggleMute(std::size_t track);
    void toggleSolo(std::size_t track);
    // The track's input monitoring on or off (undoable).
    void toggleMonitor(std::size_t track);
    void setTrackFx(std::size_t track, const dsp::EffectParams& params);
    void applyPreset(std::size_t track, const std::string& name);
    void setMaster(const MasterSettings& master);
    void addVocalTrack();
    // Removes a track and its clips (their audio files stay; undo brings the
    // track back). False for an index out of range.
    bool removeTrack(std::size_t index);
    // Gives a track a new name (spaces around it dropped). False for an
    // index out of range, an empty name or the name it already has.
    bool renameTrack(std::size_t index, const std::string& name);

    // ---- Undo and redo (session_history.cpp) ------------------------------
    // Every change to the project is one named step. Undo and redo restore
    // the project before (after) the step; the mixer and the window follow
    // as after any change, with no jump of the playhead, and the status line
    // names the step ("Undo: move clip"). Refused during a take or a
    // background task (err says why). Audio files are never removed, so a
    // take undone and redone plays again.
    bool undo(std::string& err);
    bool redo(std::string& err);
    bool canUndo() const;
    bool canRedo() const;
    // Between these, the changes of one pointer drag (a fader, a slider, a
    // clip move or trim) make one step however many moves it had.
    void beginGesture();
    void endGesture();

    // ---- Saving as you go (session_autosave.cpp) ---------------------------
    // Every change reaches the project file within a second, on a thread of
    // its own (bursts are written once). A failed write keeps the change in
    // memory, says so in the status line and is tried again.
    // Writes what is pending now (closing); true when nothing is left unsaved.
    bool flushAutosave(std::string& err);

    // ---- Karaoke import and master export (session_import_export.cpp) -----
    // Each has a begin… form that starts it as the background task and
    // returns at once, and a plain form that waits for it.
    bool beginImportKaraoke(const std::filesystem::path& source, std::string& err);
    bool importKaraoke(const std::filesystem::path& source, std::string& err);
    bool beginExportMaster(const std::filesystem::path& target, std::string& err);
    MeterSnapshot exportMaster(const std::filesystem::path& target, std::string& err);

    // ---- Assistants (defined in the session_auto_*.cpp files) -------------
    bool beginAutoTune(std::string& err);
    bool beginApplyOfflinePitchAndNr(std::size_t track, std::string& err);
    bool beginAutoMix(std::string& err);
    bool beginAutoMaster(std::string& err);
    bool beginAutoTempo(std::string& err);
    bool beginAutoSing(std::string& err);
    bool autoTune(std::string& err);
    bool applyOfflinePitchAndNr(std::size_t track, std::string& err);
    bool autoMix(std::string& err);
    bool autoMaster(std::string& err);
    bool autoTempo(std::string& err);
    bool autoSing(std::string& err);

    // ---- The background task (session_task.cpp) ---------------------------
    bool taskRunning() const;
    // Asks the running task to stop; it ends as soon as it notices, leaving
    // the project and the files as they were.
    void cancelTask();
    // The outcome of a finished task, once (the window polls this).
    std::optional<TaskOutcome> takeTaskOutcome();
    // Waits for the running task; true when it succeeded (err: why not).
    bool waitForTask(std::string& err);

    // Written by the device thread: the peaks of the last block (relaxed).
    std::atomic<float> inputPeak{0.0f};
    std::atomic<float> outputPeak{0.0f};
    // Each track's meter level as the last block left it (by track position;
    // linear peak after the fader, falling after the sound stops). Lock-free.
    float trackMeterLevel(std::size_t track) const noexcept { return trackMeters_.level(track); }
    // The session folder, locked by startLiveSession for as long as the session lives.
    FolderLock sessionFolderLock_;

private:
    // What the work hands back: `apply` runs with the controller lock held
    // (throws to fail); the project file is then saved (for tasks that change
    // the project, when there is a session folder), and `afterSave` runs once
    // the save succeeded.
    struct TaskResult {
        std::function<void()> apply;
        std::function<void()> afterSave;
    };
    using TaskWork = std::function<TaskResult(TaskContext&)>;
    struct QueuedTask {
        std::string name;
        bool changesProject = false;
        bool cancellable = true;
        TaskWork work;
        // When set, a failure puts this and the error in the status line
        // (a take that could not be saved); otherwise the line keeps its text.
        std::string failurePrefix;
    };

    // ---- Helpers shared between the files; `Locked` ones need mutex_ held.
    // After a change of clips, tracks, assets or the rate: a new engine for
    // the audio thread and a new scene for the window. (Single settings go
    // as commands instead: sendLocked.)
    void changedLocked();
    void publishEngineLocked();
    void publishSceneLocked();
    // A setting for the running engine; a full queue publishes a new engine.
    void sendLocked(const EngineCommand& command);
    // The one way an asset enters the project: its record (replacing one
    // with the same id), its decoded audio and its summary.
    void registerAssetLocked(const AssetRef& asset, SharedAudio audio, SharedPeaks peaks);
    void registerRenderLocked(const RenderedAsset& render);
    // Decoded audio and its summary under `id`, without touching the records.
    void storeAudioLocked(const std::string& id, SharedAudio audio, SharedPeaks peaks);
    // A copy of the project to write, numbered so that saves never go back in time.
    struct SaveTicket {
        std::shared_ptr<const Project> project;
        std::filesystem::path file;
        std::uint64_t serial = 0;
    };
    SaveTicket saveTicketLocked();
    // Writes the project file from a ticket, outside the controller lock;
    // throws on failure. Saves are serialised; an older ticket is skipped.
    void writeSave(const SaveTicket& ticket);
    // The project just read from `projectFile` becomes the session's (its
    // settings made finite, its folder and rate taken); open and
    // openInBackground then load its audio each in their way.
    void adoptOpenedProjectLocked(Project project, const std::filesystem::path& projectFile);
    void loadAssetsLocked();
    // The background load (session_loading.cpp): its result lands under the
    // lock; closing stops it before the next file.
    void landLoadedAudioLocked(const std::vector<AssetRef>& assets, std::vector<DecodedAsset>& results,
                               bool abandoned);
    void stopLoadingAudio();
    void loadingFailedLocked(const std::string& what);
    // Decoded audio not at the working rate (loaded or registered while the rate changed) is converted.
    void convertStrayRatesLocked();
    AudioBuffer toSessionRate(AudioBuffer buffer) const;
    void defaultTracksLocked();
    std::int64_t durationFramesLocked() const;
    const Track* armedTrackLocked() const;
    // `failurePrefix` leads the status line if saving the take fails.
    bool stopTakeLocked(std::unique_lock<std::mutex>& lock, std::string& err, const std::string& failurePrefix);
    // keptFrames: what the take file holds, when known (at stop).
    std::string takeTroubleText(std::optional<std::uint64_t> keptFrames, int sampleRate) const;
    // Refusals shared by the operations that change the project.
    // Says `why` in err and on the status line; false, for `return`.
    bool refuseLocked(std::string& err, std::string why);
    bool refuseDuringTakeLocked(std::string& err) const;
    bool refuseDuringTaskLocked(std::string& err) const;
    bool refuseWhileLoadingLocked(std::string& err) const;
    bool loadingLocked() const;
    bool refuseExportOverOwnFilesLocked(const std::filesystem::path& target, std::string& err) const;
    // After a change to the project: one undo step named `name` (merged into
    // the open gesture's step), and a save within a second.
    void recordStepLocked(const std::string& name);
    bool setTrackFxLocked(std::size_t track, const dsp::EffectParams& wanted);
    // The click settings to the project and the running engine, as one step.
    void setClickLocked(const ClickSettings& click, const std::string& step);
    // At REC: with the count-in on and the transport stopped, the playhead
    // goes one bar back and the take waits for the REC frame.
    void startCountInLocked();
    // Mute, solo and monitor: flips the track's switch, tells the running
    // engine, and records the step under the name for its new state.
    void toggleTrackSwitch(std::size_t track, bool Track::*field, EngineCommand::Kind kind, const char* stepOn,
                           const char* stepOff);
    void scheduleAutosaveLocked();
    void autosaveLoop();
    bool stepHistory(bool back, std::string& err);
    // Replaces the asset `oldId` by `moved` in the project, the decoded audio
    // and every undo step (an import moves the previous backing aside).
    void moveAssetLocked(const std::string& oldId, const AssetRef& moved);
    // Starts `work` as the background task (false when one runs, or with
    // changesProject during a take).
    bool beginTask(const std::string& name, bool changesProject, TaskWork work, std::string& err);
    // Queues a task behind whatever runs (the end of a take, which is never refused).
    void queueTaskLocked(QueuedTask task);
    void taskLoop();
    void runOneTask(QueuedTask& task);

    // ---- Controller state, guarded by mutex_ ------------------------------
    mutable std::mutex mutex_;
    Project project_;
    AssetTable assetAudio_; // decoded audio at sampleRate_, shared with the engines
    PeakTable peaks_;
    std::filesystem::path sessionDir_;
    std::filesystem::path projectPath_; // empty: no session folder yet
    int sampleRate_ = 48000; // working rate in Hz; the device's once it runs
    int deviceBlock_ = 256;  // largest block the engine must handle
    std::size_t selectedTrack_ = 0;
    std::string selectedClipId_;
    std::string statusText_ = "Import karaoke or press Play to hear the demo bed.";
    std::vector<std::string> missingAssets_;
    // Notes on asset files from the last open: non-finite samples replaced,
    // or too large to load.
    std::vector<std::string> repairedAssets_;
    std::uint64_t assetDecodeLimitBytes_ = assetDecodeLimitBytes();
    bool loadingAudio_ = false; // openInBackground's audio has not landed yet
    std::function<void(const std::string&)> assetLoadHook_;
    MeterSnapshot lastExport_; // the figures of the last export that landed
    bool projectDirty_ = true; // the scene's project copy is stale
    std::shared_ptr<const Project> sceneProject_;
    std::shared_ptr<const PeakTable> scenePeaks_;

    // The undo history and the drag that merges its changes into one step.
    ProjectHistory history_;
    bool gestureOpen_ = false;
    std::string gestureStepName_; // the step the open gesture amends; empty before its first change

    // Saving as you go: a pending change is written when the clock passes
    // autosaveDue_.
    std::thread autosaveThread_;
    std::condition_variable autosaveWake_; // with mutex_
    std::optional<std::chrono::steady_clock::time_point> autosaveDue_;
    bool autosaveStopping_ = false;
    bool autosaveFailing_ = false; // the last write failed; the status line said so

    // The take (controller side).
    BackgroundWavWriter takeWriter_;
    bool recording_ = false;
    std::string takeId_;
    std::filesystem::path takePath_;
    std::filesystem::path pendingRecordPath_; // the pending-take record of the current take
    std::string recordTrackId_;
    std::int64_t recordRequestFrame_ = 0; // the playhead when REC was pressed
    std::int64_t roundTripFrames_ = 0;    // kept takes go this much earlier

    // The background tasks: one thread works through the queue in order.
    std::thread taskThread_;
    std::condition_variable taskWake_;  // with mutex_: a task was queued, or one finished
    std::deque<QueuedTask> taskQueue_;
    std::string taskName_;               // the task running
    bool taskChangesProject_ = false;
    bool taskRunning_ = false;
    bool taskStopping_ = false;
    bool taskCancellable_ = false;
    RenderControl taskControl_;          // the running task's progress and cancel
    std::deque<TaskOutcome> taskOutcomes_;
    std::mutex saveMutex_; // serialises project file writes (never held with mutex_ waited for)
    std::uint64_t saveSerial_ = 0;      // under mutex_: counts save tickets
    std::uint64_t savedSerial_ = 0;     // under saveMutex_: the newest snapshot written

    // ---- The audio thread's side ------------------------------------------
    EngineLink link_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> recordActive_{false};          // input goes to the take writer
    static constexpr std::int64_t kNoSeek = Metronome::kNoFrame; // a count-in seeks before 0
    std::atomic<std::int64_t> seekRequest_{kNoSeek}; // a new playhead for the next block
    // During a count-in: the frame at which the take starts (input before it
    // is heard only); kNoFrame once the take's first frame is written.
    std::atomic<std::int64_t> recordFromFrame_{Metronome::kNoFrame};
    std::atomic<std::int64_t> playhead_{0};
    std::atomic<std::int64_t> takeStartFrame_{-1};   // playhead of the take's first frame
    std::atomic<std::uint64_t> takeFramesPushed_{0};
    std::atomic<std::uint64_t> takeFramesDropped_{0};
    std::atomic<float> meterPeak_{0.0f};
    std::atomic<float> meterLufs_{-120.0f};
    std::atomic<float> meterShortTermLufs_{-120.0f};
    std::atomic<float> meterTruePeakDb_{-120.0f};
    std::atomic<int> meterClips_{0};
    TrackMeterBoard trackMeters_;

    // The scene the window paints, swapped under its own lock.
    mutable std::mutex sceneMutex_;
    std::shared_ptr<const SessionScene> scene_ = std::make_shared<const SessionScene>();

    // Start-up only (session_recovery.cpp): takes cut off by a crash, put
    // into the project; their audio is moved out. Returns the take ids.
    std::vector<std::string> placeRecoveredTakesLocked(std::vector<RecoveredTake>& takes);
    friend bool startLiveSession(Session& session, const std::filesystem::path& dataRoot, std::string& err,
                                 AudioLoading loading);
};

} // namespace oxa
