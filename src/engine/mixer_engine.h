#pragma once
// The mixer engine turns a project into stereo audio, block by block.
//
// Data flow per block: for every audible track, its clips are mixed from the
// shared decoded audio into two scratch channels (fades, clip gain, linear
// interpolation of the source), the live input is added on record-armed
// tracks while recording, the track's effects chain runs, and volume and
// constant-power pan send it into the mix. The master chain then processes
// the mix in place (its limiter delays the mix by 64 frames) and the meters
// measure the result.
//
// Threads: an engine belongs to one thread at a time and has no lock. The
// controller builds it (prepare, setAssets, the setters) and publishes it
// through an EngineLink; from then on only the audio thread touches it
// (processBlock, apply, adoptRunningState), until it is retired and the
// controller destroys it. An engine used for render is private to the thread
// that renders.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "audio/audio_buffer.h"
#include "base/nonblocking.h"
#include "dsp/effects_chain.h"
#include "engine/asset_table.h"
#include "engine/clip_mixer.h"
#include "engine/engine_command.h"
#include "engine/loop_range.h"
#include "engine/loudness_meter.h"
#include "engine/master_chain.h"
#include "engine/metronome.h"
#include "engine/render_control.h"
#include "project/project_model.h"

namespace oxa {

// True when the track's echo or reverb is in use and sound reaches its chain:
// its lines must exist before such settings reach the audio thread.
bool trackNeedsLines(const Track& track);

// How fast a track meter falls once its sound stops, and where it reads 0.
inline constexpr float kTrackMeterFallDbPerSec = 24.0f;
inline constexpr float kTrackMeterFloor = 1.0e-4f; // -80 dB

class MixerEngine {
public:
    // Written directly by the session's transport and recording operations.
    struct Transport {
        std::int64_t playheadFrames = 0; // timeline frame at which the next block starts
        bool playing = false;            // the playhead advances after each block
        bool recording = false;          // live input goes into record-armed tracks
        // The count-in: beats that start before this frame click even with
        // the metronome off (Metronome::kNoFrame: no count-in).
        std::int64_t countInEndFrame = Metronome::kNoFrame;
    };
    Transport transport;

    // Rebuilds the whole graph: a copy of the project, chains with cleared
    // signal state (none survives), the master chain, the meters' state,
    // playhead 0. blockSize becomes max(16, blockSize). Keeps playing,
    // recording and the assets. Chains already prepared at the project's rate
    // keep their lines, so with the same track count and rate no line or
    // buffer is allocated (only the project copy). A chain gets echo and
    // reverb lines only when its track has clips or is armed and the unit is
    // on: an empty track costs little. Controller thread.
    void prepare(const Project& project, int blockSize);
    // prepare with the current block size.
    void setProject(const Project& project);
    // Takes over a table of shared buffers (pointer copies, no samples). The
    // previous table is released here, on the caller's thread.
    void setAssets(AssetTable assets);

    // Single settings, heard from the next block; an index beyond the track
    // list is ignored. Allocate nothing, except that setTrackFx and arming give
    // a chain the echo or reverb lines it did not need before (controller
    // thread, before the settings reach the audio thread).
    void setTrackVolume(std::size_t index, float volumeDb) noexcept;
    void setTrackPan(std::size_t index, float pan) noexcept;
    void setTrackMute(std::size_t index, bool on) noexcept;
    void setTrackSolo(std::size_t index, bool on) noexcept;
    void setTrackArm(std::size_t index, bool on) noexcept;
    void setTrackFx(std::size_t index, const dsp::EffectParams& params) noexcept;
    void setMaster(const MasterSettings& settings) noexcept;

    // Audio thread: one setting sent through the link's queue.
    void apply(const EngineCommand& command) noexcept OXA_NONBLOCKING;
    // Audio thread, when this engine replaces `previous`: takes over the
    // transport, the meters and the signal state (effect tails, filters) of
    // every track that both engines hold (matched by track id) and of the
    // master chain, so an edit continues the sound instead of restarting it.
    // Swaps state, allocates nothing; `previous` keeps the fresh state.
    void adoptRunningState(MixerEngine& previous) noexcept OXA_NONBLOCKING;
    // The latest clip end on the timeline, in frames (0 without clips).
    std::int64_t endFrame() const noexcept { return endFrame_; }

    // Audio thread. Overwrites outL/outR with `frames` frames of the mix.
    // inL/inR are the live input or null (inR null with inL set: mono input).
    // Blocks longer than the block size are processed in block-size chunks.
    // While playing with the project's loop on, a chunk that reaches the
    // loop's end is split there and goes on from the loop's start in the same
    // block, so the wrap is sample-exact (framesBeforeWrap). While playing,
    // the metronome's clicks are added to each span after the master chain
    // and the meters (addClicks); render never adds them.
    void processBlock(int frames, float* outL, float* outR, const float* inL, const float* inR) noexcept OXA_NONBLOCKING;

    // Audio thread: adds the clicks of the timeline frames [startFrame,
    // startFrame + frames), one contiguous span, as the project's click
    // settings and the transport's count-in ask, at the click level.
    void addClicks(std::int64_t startFrame, int frames, float* outL, float* outR) const noexcept OXA_NONBLOCKING;
    const Metronome& metronome() const noexcept { return metronome_; }

    // The master meters as published after the last block.
    MeterSnapshot meterSnapshot() const noexcept { return meters_; }
    // Each track's level after its fader (before pan; the louder channel), as
    // a linear peak that holds a block's peak and then falls by
    // kTrackMeterFallDbPerSec, so that a meter read now and then misses no
    // peak and sinks smoothly to 0 (exactly) once the track is silent. A
    // muted or soloed-out track falls the same way. One per track, sized in
    // prepare.
    const std::vector<float>& trackLevels() const noexcept { return trackLevels_; }

    // Mixes the whole prepared project offline into `out` (stereo, project
    // rate) and returns the meter readings of exactly that mix. The length is
    // the latest clip end (rounded to the nearest frame), at least half a
    // second; the last 64 frames stay in the limiter. Leaves the transport
    // playing at the rendered length. Allocates; not for the audio thread.
    // With `control`, the render reports its progress there and stops with
    // RenderCancelled as soon as control->cancel is set.
    MeterSnapshot render(const AssetTable& assets, AudioBuffer& out, RenderControl* control = nullptr);

    // Threads that render uses, the caller included: 0 (the default) means one
    // per processor core, 1 renders on the caller's thread alone. The tracks of
    // each stretch run in parallel and are summed in track order, so the result
    // is the same for every thread count. processBlock never uses threads.
    void setRenderThreads(int threads) noexcept { renderThreads_ = std::max(0, threads); }
    int renderThreads() const noexcept { return renderThreads_; }

    const Project& project() const noexcept { return project_; }
    // The loop the playhead wraps at (inactive while the loop is off).
    const LoopFrames& loop() const noexcept { return loop_; }
    int blockSize() const noexcept { return blockSize_; }
    const dsp::EffectsChain& chain(std::size_t index) const { return chains_.at(index); }

private:
    void placeClips();
    // One stretch of the timeline without a wrap in it: timeline frames
    // [startFrame, startFrame + frames), at most the block size; the tracks,
    // the master chain and the meters, and the playhead moves on by `frames`.
    void processSpan(std::int64_t startFrame, int frames, float* outL, float* outR, const float* inL,
                     const float* inR) noexcept OXA_NONBLOCKING;
    // processSpan, then the clicks of the span it played.
    void processLiveSpan(std::int64_t startFrame, int frames, float* outL, float* outR, const float* inL,
                         const float* inR) noexcept OXA_NONBLOCKING;
    bool audible(std::size_t index, bool anySolo) const noexcept;
    // Clips, live input and chain of one track into left/right.
    void runTrack(std::size_t index, std::int64_t startFrame, int frames, float* left, float* right,
                  const float* inL, const float* inR) noexcept;
    // Adds one processed track into the mix with its volume and pan.
    void addTrack(std::size_t index, int frames, const float* left, const float* right, float* outL,
                  float* outR) const noexcept;
    // The louder channel's peak of one processed track after its fader.
    float trackPeak(std::size_t index, int frames, const float* left, const float* right) const noexcept;
    // Master chain, meters and playhead for one chunk of the mix.
    void finishChunk(int frames, float* outL, float* outR) noexcept;
    void renderOnPool(int threads, std::int64_t length, AudioBuffer& out, RenderControl* control);
    void mixClips(std::size_t trackIndex, std::int64_t startFrame, int frames, float* left, float* right) noexcept;

    Project project_;
    AssetTable assets_;
    std::vector<std::vector<PlacedClip>> placedClips_; // per track, in clip order
    std::vector<dsp::EffectsChain> chains_;
    dsp::MasterChain master_;
    LoudnessMeter meter_;
    Metronome metronome_;
    MeterSnapshot meters_;
    std::vector<float> trackLevels_;
    std::vector<float> scratchLeft_, scratchRight_;
    int blockSize_ = 256;
    int renderThreads_ = 0;
    std::int64_t endFrame_ = 0;
    LoopFrames loop_;
};

} // namespace oxa
