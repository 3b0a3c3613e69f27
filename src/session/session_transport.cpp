// The transport and the real-time audio path: processAudio on the device
// thread, the device's rate and block, and syncGraphLocked, the one way by
// which changes of the project and the decoded audio reach the mixer.
#include "session/session.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "audio/wav_file.h"
#include "project/project_file.h"

#if defined(__has_feature)
#  if __has_feature(realtime_sanitizer)
#    include <sanitizer/rtsan_interface.h>
#    define OXA_RTSAN_BUILD 1
#  endif
#endif

namespace oxa {

namespace {

float peakOf(const float* samples, int frames) noexcept OXA_NONBLOCKING {
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// The device thread's side of the session lock. try_lock never waits: on
// failure it returns at once. unlock can at most wake a user-interface thread
// that is waiting for the lock (a futex wake, which does not block). So
// neither can stall the audio thread, although RealtimeSanitizer reports the
// system call a contended unlock may make; it is switched off for exactly
// these two calls, and stays on for the mixing in between.
class AudioSideLock {
public:
    explicit AudioSideLock(std::mutex& mutex) noexcept OXA_NONBLOCKING : mutex_(mutex) {
        call([this] { owns_ = mutex_.try_lock(); });
    }
    ~AudioSideLock() OXA_NONBLOCKING {
        if (owns_) call([this] { mutex_.unlock(); });
    }
    AudioSideLock(const AudioSideLock&) = delete;
    AudioSideLock& operator=(const AudioSideLock&) = delete;
    bool owns() const noexcept OXA_NONBLOCKING { return owns_; }

private:
    template <class F>
    static void call(F&& f) noexcept OXA_NONBLOCKING {
#if defined(OXA_RTSAN_BUILD)
        __rtsan::ScopedDisabler lockCallsOnly;
#endif
        f();
    }
    std::mutex& mutex_;
    bool owns_ = false;
};

} // namespace

void Session::processAudio(int frames, const float* inL, const float* inR, float* outL,
                           float* outR) noexcept OXA_NONBLOCKING {
    if (frames <= 0) {
        inputPeak.store(0.0f, std::memory_order_relaxed);
        return;
    }
    inputPeak.store(inL ? peakOf(inL, frames) : 0.0f, std::memory_order_relaxed);

    AudioSideLock lock(mutex);
    if (!lock.owns()) {
        std::fill(outL, outL + frames, 0.0f);
        std::fill(outR, outR + frames, 0.0f);
        return;
    }
    if (recording && inL) {
        const auto count = static_cast<std::uint64_t>(frames);
        const std::uint64_t dropped = takeWriter.pushInterleaved(inL, count);
        takeFramesPushed_.fetch_add(count, std::memory_order_relaxed);
        if (dropped > 0) takeFramesDropped_.fetch_add(dropped, std::memory_order_relaxed);
    }
    mixer.transport.playing = playing;
    mixer.processBlock(frames, outL, outR, inL, inR);
    outputPeak.store(std::max(peakOf(outL, frames), peakOf(outR, frames)), std::memory_order_relaxed);
}

void Session::syncGraphLocked() {
    mixer.prepare(project, deviceBlock);
    // Pointer copies of the shared buffers; the mixer's previous table is
    // released inside setAssets, on this thread.
    mixer.setAssets(assetAudio);
}

void Session::rebuildGraph(std::unique_lock<std::mutex>& lock, MixerEngine& retired) {
    for (;;) {
        const Project snapshot = project;
        AssetTable assets = assetAudio;
        const AssetTable assetsSeen = assets;
        const int block = deviceBlock;
        lock.unlock();
        MixerEngine next;
        next.prepare(snapshot, block);
        next.setAssets(std::move(assets));
        lock.lock();
        // Another thread (the start-up thread's setDeviceBlock) may have
        // changed what the engine was built from: build again.
        if (project != snapshot || assetAudio != assetsSeen || deviceBlock != block) continue;
        next.transport.playheadFrames = 0;
        next.transport.playing = mixer.transport.playing;
        next.transport.recording = mixer.transport.recording;
        std::swap(mixer, next);
        retired = std::move(next);
        return;
    }
}

void Session::setDeviceBlock(int rate, int block) {
    std::lock_guard lock(mutex);
    if (rate <= 0) rate = 48000;
    const bool rateChanged = rate != sampleRate;
    sampleRate = rate;
    project.sampleRate = rate;
    deviceBlock = std::max(block, 32);
    // Decoded audio is kept at the working rate: convert again from the
    // files (never from the converted copies, so quality does not degrade).
    if (rateChanged && !projectPath.empty()) loadAssetsLocked();
    syncGraphLocked();
}

bool Session::startPlayback() {
    std::lock_guard lock(mutex);
    playing = true;
    mixer.transport.playing = true;
    statusText = "Playing";
    return true;
}

void Session::stopPlayback() {
    std::lock_guard lock(mutex);
    // A take that failed or had trouble keeps its text: a plain "Stopped"
    // would hide what happened to it.
    std::string takeProblem;
    if (recording) {
        std::string takeError;
        if (!stopRecordingLocked(takeError)) takeProblem = "Stopped. The take could not be saved: " + takeError;
        else if (!takeTroubleText(std::nullopt).empty()) takeProblem = statusText;
    }
    playing = false;
    mixer.transport.playing = false;
    mixer.transport.playheadFrames = 0;
    statusText = takeProblem.empty() ? "Stopped" : takeProblem;
}

void Session::seekSeconds(double seconds) {
    std::lock_guard lock(mutex);
    if (!(seconds > 0)) seconds = 0; // negative and NaN
    const double frames = std::floor(static_cast<double>(sampleRate) * seconds);
    mixer.transport.playheadFrames = static_cast<std::int64_t>(std::min(frames, 4.0e18));
}

} // namespace oxa
