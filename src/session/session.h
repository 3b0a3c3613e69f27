#pragma once
// The session: the one controller that owns the live project, the decoded
// audio of every asset, the waveform summaries, the mixer engine the audio
// thread runs, the take writer, the transport, the selection and the status
// line.
//
// Data flow: every user action is a Session operation on the user-interface
// thread. It takes `mutex`, changes `project` (and the decoded audio), then
// brings the mixer up to date: syncGraphLocked() re-prepares it from the
// project (playhead back to 0) and hands it the shared asset table; single
// track and master settings go through the mixer's narrow setters and leave
// the playhead alone. The audio device enters only through processAudio(),
// which tries `mutex` and outputs a silent block when it is taken.
// The timeline edits (split, delete, move, trim, add track) keep the audio
// thread out for microseconds only: they prepare the new engine from a copy
// of the project with the lock released, then swap it in under the lock, so
// the audio thread sees the old graph or the new one, never a half-built one.
//
// Threads and the lock:
//   - user-interface thread: every operation below (blocks on `mutex`);
//     status() only tries it and falls back to the last record.
//   - start-up thread: setDeviceBlock() only, like a user operation.
//   - device thread: processAudio() only; never waits, allocates or drops the
//     last reference to decoded audio (buffers are shared and immutable; the
//     session and the mixer release old tables on the user-interface thread).
//   - take writer's thread: never touches the session.
//   `mutex` guards every member except inputPeak, outputPeak, the take
//   counters (relaxed atomics written by the device thread) and lastStatus
//   (user-interface thread only). The window reads project, selection and
//   waveforms with `mutex` held.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/audio_buffer.h"
#include "audio/background_wav_writer.h"
#include "base/folder_lock.h"
#include "base/nonblocking.h"
#include "dsp/effect_params.h"
#include "dsp/peak_strip.h"
#include "engine/asset_table.h"
#include "engine/loudness_meter.h"
#include "engine/mixer_engine.h"
#include "project/project_model.h"
#include "session/live_session.h"

namespace oxa {

// What the window shows, built by Session::status().
struct SessionStatus {
    bool playing = false;
    bool recording = false;
    double positionSec = 0.0;
    double durationSec = 0.0;
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    float lufs = -70.0f;
    float peak = 0.0f;
    int clipCount = 0;
    float bpm = 120.0f;
    std::string keyName;
    std::string message;
};

// "audio/" + name: the relative path under which every new audio file is registered.
std::string relAudio(const std::string& name);

// The backing track's decoded audio: the first clip of the first music track
// whose asset is decoded, or null. Callers hold the session lock.
const AudioBuffer* SessionKaraoke(const Project& project, const AssetTable& assetAudio);

struct RecoveredTake;

class Session {
public:
    Session();
    // takeRingSamples sizes the take writer's queue (tests provoke drops with a tiny one).
    explicit Session(std::size_t takeRingSamples);
    // Finishes a take still recording (as shutdown() does), then releases everything.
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
    bool save(std::string& err);
    // Tries the lock; when it is taken, returns the previous record unchanged.
    SessionStatus status() const;
    // The default project: three tracks, track 1 selected and armed. Caller holds the lock.
    void defaultTracks();
    // Timeline length in frames, at least one second. Caller holds the lock.
    std::int64_t durationFrames() const;
    // A stored summary, or one built now from decoded audio (and kept).
    PeakStrip waveform(const std::string& assetId, int slices);
    // Completes a take still recording exactly as stopRecording does, so it is
    // in the project. Called by the window at close and by the destructor.
    void shutdown();

    // ---- Transport and the audio path (session_transport.cpp) -------------
    // Device thread only. inL/inR may be null; outL/outR receive `frames` samples.
    void processAudio(int frames, const float* inL, const float* inR, float* outL,
                      float* outR) noexcept OXA_NONBLOCKING;
    // The device's rate and largest block; decoded audio is converted to the new rate.
    void setDeviceBlock(int rate, int block);
    // Re-prepares the mixer from the project and hands it the asset table.
    // Rewinds the playhead to 0. Caller holds the lock.
    void syncGraphLocked();
    bool startPlayback();
    void stopPlayback();
    void seekSeconds(double seconds);

    // ---- Recording (session_recording.cpp) ---------------------------------
    void armTrack(std::size_t index);
    // The track the next take goes to, or null without tracks. Caller holds the lock.
    Track* armedTrack();
    bool startRecording(std::string& err);
    bool stopRecording(std::string& err);

    // ---- Editing and track settings (session_editing.cpp) ------------------
    bool selectClip(std::size_t track, const std::string& clipId);
    void setSelectedTrack(std::size_t track);
    // The selected clip on the selected track, or null. Caller holds the lock.
    Clip* selectedClip();
    bool splitAtPlayhead();
    bool deleteSelectedClip();
    bool moveSelectedClip(double timelineStartSec);
    bool trimSelectedClip(double sourceOffsetSec, double lengthSec);
    void setTrackVolume(std::size_t track, float volumeDb);
    void setTrackPan(std::size_t track, float pan);
    void toggleMute(std::size_t track);
    void toggleSolo(std::size_t track);
    void setTrackFx(std::size_t track, const dsp::EffectParams& params);
    void applyPreset(std::size_t track, const std::string& name);
    void setMaster(const MasterSettings& master);
    void addVocalTrack();

    // ---- Karaoke import and master export (session_import_export.cpp) -----
    bool importKaraoke(const std::filesystem::path& source, std::string& err);
    MeterSnapshot exportMaster(const std::filesystem::path& target, std::string& err);

    // ---- Assistants (defined in the session_auto_*.cpp files) -------------
    bool autoTune(std::string& err);
    bool applyOfflinePitchAndNr(std::size_t track, std::string& err);
    bool autoMix(std::string& err);
    bool autoMaster(std::string& err);
    bool autoTempo(std::string& err);
    bool autoSing(std::string& err);

    // ---- State (guarded by `mutex` unless said otherwise) ------------------
    mutable std::mutex mutex;
    Project project;
    AssetTable assetAudio;  // decoded audio at `sampleRate`, shared with the mixer
    MixerEngine mixer;      // its transport holds the playhead
    BackgroundWavWriter takeWriter;
    std::filesystem::path sessionDir;
    std::filesystem::path projectPath; // empty: no session folder yet
    std::unordered_map<std::string, PeakStrip> peaks;
    bool playing = false;
    bool recording = false;
    int sampleRate = 48000; // working rate in Hz; the device's once it runs
    int deviceBlock = 256;  // largest block the mixer must handle
    std::int64_t recordStartFrame = 0;
    int recordTrack = -1;
    std::string takeId;
    std::filesystem::path takePath;
    std::size_t selectedTrack = 0;
    std::string selectedClipId;
    std::string statusText = "Import karaoke or press Play to hear the demo bed.";
    // Written by the device thread, read by status(): relaxed atomics.
    std::atomic<float> inputPeak{0.0f};
    std::atomic<float> outputPeak{0.0f};
    // User-interface thread only.
    mutable SessionStatus lastStatus;

    // Asset files that could not be read at the last open or rate change
    // (relative paths as stored in the project).
    std::vector<std::string> missingAssets;
    // The session folder, locked by startLiveSession for as long as the session lives.
    FolderLock sessionFolderLock;

private:
    // Helpers shared between the files; all run with `mutex` held.
    // syncGraphLocked without holding the lock for the preparation: releases
    // `lock`, prepares a new engine from copies, re-takes it and swaps the
    // engine in (retrying if the project changed meanwhile). The old engine
    // ends up in `retired`, which the caller destroys after unlocking.
    void rebuildGraph(std::unique_lock<std::mutex>& lock, MixerEngine& retired);
    bool stopRecordingLocked(std::string& err);
    void loadAssetsLocked();
    AudioBuffer toSessionRate(AudioBuffer buffer) const;
    // keptFrames: what the take file holds, when known (at stop).
    std::string takeTroubleText(std::optional<std::uint64_t> keptFrames) const;
    std::filesystem::path pendingTakePath() const;

    // The current take, counted by the device thread (relaxed; read under `mutex`).
    std::atomic<std::uint64_t> takeFramesPushed_{0};
    std::atomic<std::uint64_t> takeFramesDropped_{0};
    std::filesystem::path pendingRecordPath_; // the pending-take record of the current take
    std::string recordTrackId_;
    double recordStartSec_ = 0.0; // recordStartFrame in seconds at the rate the take began

    // Start-up only (session_recovery.cpp): takes cut off by a crash, put
    // into the project; their audio is moved out. Returns the take ids.
    std::vector<std::string> placeRecoveredTakesLocked(std::vector<RecoveredTake>& takes);
    friend bool startLiveSession(Session& session, const std::filesystem::path& dataRoot, std::string& err);
};

} // namespace oxa
