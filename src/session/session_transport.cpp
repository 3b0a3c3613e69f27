// The transport and the real-time audio path: processAudio on the device
// thread, the device's rate and block, and the one way by which changes of
// the project and the decoded audio reach the audio thread.
#include "session/session.h"

#include <algorithm>
#include <cmath>

namespace oxa {

namespace {

float peakOf(const float* samples, int frames) noexcept OXA_NONBLOCKING {
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// The frames at the head of a block that belong to the count-in (heard, not
// recorded): those before `recordFrom`, or all of them while the count-in's
// seek has not reached the audio thread yet.
int countInFramesOf(std::int64_t recordFrom, std::int64_t blockStart, int frames, bool seekPending) noexcept OXA_NONBLOCKING {
    if (recordFrom == Metronome::kNoFrame) return 0;
    if (seekPending) return frames;
    return static_cast<int>(std::clamp<std::int64_t>(recordFrom - blockStart, 0, frames));
}

} // namespace

void Session::processAudio(int frames, const float* inL, const float* inR, float* outL,
                           float* outR) noexcept OXA_NONBLOCKING {
    if (frames <= 0) {
        inputPeak.store(0.0f, std::memory_order_relaxed);
        return;
    }
    inputPeak.store(inL ? peakOf(inL, frames) : 0.0f, std::memory_order_relaxed);
    MixerEngine* engine = link_.beginBlock();
    // What the playhead read when this block began: the block publishes its
    // own playhead only if no seek has replaced that value meanwhile.
    std::int64_t shownPlayhead = playhead_.load(std::memory_order_acquire);

    if (engine) {
        if (const std::int64_t seek = seekRequest_.exchange(kNoSeek, std::memory_order_acq_rel); seek != kNoSeek)
            engine->transport.playheadFrames = seek;
    }
    // Read after beginBlock marked the block as begun: a stop that cleared it
    // and then found no block in progress has this block see the cleared flag.
    const bool takeOn = recordActive_.load(std::memory_order_seq_cst);
    const std::int64_t blockStart = engine ? engine->transport.playheadFrames : playhead_.load(std::memory_order_relaxed);
    const std::int64_t recordFrom = takeOn ? recordFromFrame_.load(std::memory_order_seq_cst) : Metronome::kNoFrame;
    const int countInFrames = countInFramesOf(recordFrom, blockStart, frames, seekRequest_.load() != kNoSeek);
    if (takeOn && inL && countInFrames < frames) {
        const auto count = static_cast<std::uint64_t>(frames - countInFrames);
        if (takeFramesPushed_.load(std::memory_order_relaxed) == 0) {
            takeStartFrame_.store(blockStart + countInFrames, std::memory_order_relaxed);
            recordFromFrame_.store(Metronome::kNoFrame, std::memory_order_relaxed);
        }
        const std::uint64_t dropped = takeWriter_.pushInterleaved(inL + countInFrames, count);
        takeFramesPushed_.fetch_add(count, std::memory_order_relaxed);
        if (dropped > 0) takeFramesDropped_.fetch_add(dropped, std::memory_order_relaxed);
    }

    if (!engine) {
        std::fill_n(outL, frames, 0.0f);
        std::fill_n(outR, frames, 0.0f);
        outputPeak.store(0.0f, std::memory_order_relaxed);
        trackMeters_.clear();
        link_.endBlock();
        return;
    }
    bool playing = playing_.load(std::memory_order_relaxed) || takeOn;
    engine->transport.playing = playing;
    engine->transport.recording = takeOn;
    // The count-in clicks from REC to its end (the engine lets the last click
    // fade); stopping the take ends it.
    if (!takeOn) engine->transport.countInEndFrame = Metronome::kNoFrame;
    else if (recordFrom != Metronome::kNoFrame) engine->transport.countInEndFrame = recordFrom;
    engine->processBlock(frames, outL, outR, inL, inR);

    // Playback ends at the end of the timeline, as STOP does; a take goes on.
    // A loop reaching past the last clip plays on to its own end.
    const std::int64_t endFrame =
        std::max({engine->endFrame(), std::int64_t{engine->project().sampleRate}, engine->loop().endFrame});
    if (playing && !takeOn && engine->transport.playheadFrames >= endFrame) {
        playing_.store(false, std::memory_order_relaxed);
        engine->transport.playing = false;
        engine->transport.playheadFrames = 0;
    }
    playhead_.compare_exchange_strong(shownPlayhead, engine->transport.playheadFrames, std::memory_order_acq_rel);
    const MeterSnapshot meters = engine->meterSnapshot();
    meterPeak_.store(meters.peak, std::memory_order_relaxed);
    meterLufs_.store(meters.lufs, std::memory_order_relaxed);
    meterShortTermLufs_.store(meters.shortTermLufs, std::memory_order_relaxed);
    meterTruePeakDb_.store(meters.truePeakDb, std::memory_order_relaxed);
    meterClips_.store(meters.clipCount, std::memory_order_relaxed);
    trackMeters_.publish(engine->trackLevels().data(), engine->trackLevels().size());
    outputPeak.store(std::max(peakOf(outL, frames), peakOf(outR, frames)), std::memory_order_relaxed);
    link_.endBlock();
}

void Session::publishEngineLocked() {
    auto engine = std::make_unique<MixerEngine>();
    engine->prepare(project_, deviceBlock_);
    engine->setAssets(assetAudio_); // pointer copies of the shared buffers
    link_.publish(std::move(engine));
}

void Session::sendLocked(const EngineCommand& command) {
    if (!link_.send(command)) publishEngineLocked(); // no audio thread drains the queue: start afresh
}

void Session::changedLocked() {
    projectDirty_ = true;
    publishEngineLocked();
    publishSceneLocked();
}

void Session::publishSceneLocked() {
    if (projectDirty_ || !sceneProject_) {
        sceneProject_ = std::make_shared<const Project>(project_);
        projectDirty_ = false;
    }
    if (!scenePeaks_) scenePeaks_ = std::make_shared<const PeakTable>(peaks_);
    auto scene = std::make_shared<SessionScene>();
    scene->project = sceneProject_;
    scene->peaks = scenePeaks_;
    scene->selectedTrack = selectedTrack_;
    scene->selectedClipId = selectedClipId_;
    scene->message = statusText_;
    scene->taskName = taskRunning_ || !taskQueue_.empty() ? taskName_ : std::string{};
    scene->loadingAudio = loadingAudio_;
    scene->sampleRate = sampleRate_;
    scene->durationFrames = durationFramesLocked();
    std::shared_ptr<const SessionScene> published = std::move(scene);
    std::lock_guard lock(sceneMutex_);
    scene_.swap(published);
    // `published` (the old scene) is released here, on the controller's thread.
}

std::shared_ptr<const SessionScene> Session::scene() const {
    std::lock_guard lock(sceneMutex_);
    return scene_;
}

void Session::setDeviceBlock(int rate, int block) {
    std::lock_guard lock(mutex_);
    if (rate <= 0) rate = 48000;
    const bool rateChanged = rate != sampleRate_;
    // A new rate moves the playhead to the same time.
    if (rateChanged) {
        const double seconds = static_cast<double>(playhead_.load()) / std::max(1, sampleRate_);
        const auto frames = static_cast<std::int64_t>(std::floor(seconds * rate));
        seekRequest_.store(frames);
        playhead_.store(frames);
    }
    sampleRate_ = rate;
    project_.sampleRate = rate;
    deviceBlock_ = std::max(block, 32);
    // Decoded audio is kept at the working rate: convert again from the
    // files (never from the converted copies, so quality does not degrade).
    // (While an open's audio loads, the loader reads the new rate itself.)
    if (rateChanged && !projectPath_.empty()) {
        if (loadingAudio_) convertStrayRatesLocked();
        else loadAssetsLocked();
    }
    changedLocked();
}

bool Session::startPlayback() {
    std::lock_guard lock(mutex_);
    playing_.store(true);
    statusText_ = "Playing";
    publishSceneLocked();
    return true;
}

void Session::stopPlayback() {
    std::unique_lock lock(mutex_);
    const bool wasRecording = recording_;
    playing_.store(false);
    seekRequest_.store(0);
    playhead_.store(0);
    // After a take the take's own message stands (what was kept, or why
    // not): a plain "Stopped" would hide what happened to it.
    if (wasRecording) {
        std::string err;
        if (!stopTakeLocked(lock, err, "Stopped. The take could not be saved: ")) statusText_ = "Stopped. The take could not be saved: " + err;
    } else {
        statusText_ = "Stopped";
    }
    publishSceneLocked();
}

bool Session::seekSeconds(double seconds, std::string& err) {
    std::lock_guard lock(mutex_);
    if (refuseDuringTakeLocked(err)) return false;
    if (!(seconds > 0)) seconds = 0; // negative and NaN
    const double frames = std::floor(static_cast<double>(sampleRate_) * seconds);
    const auto target = static_cast<std::int64_t>(std::min(frames, 4.0e18));
    seekRequest_.store(target);
    playhead_.store(target);
    return true;
}

} // namespace oxa
