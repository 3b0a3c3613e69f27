// What the PortAudio host (Linux) and the WASAPI host (Windows) share: the
// device callback's work (de-interleaving, the session's block,
// interleaving) and the start-up thread around openAndStart.
#include "app/audio_host.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "session/session.h"

namespace oxa {

AudioHost::~AudioHost() { stop(); }

bool AudioHost::start(Session& session, std::string& err) {
    // A start in progress on the start-up thread finishes first, so that two
    // starts never overlap.
    if (startThread_.joinable()) startThread_.join();
    bool ok = false;
    {
        std::lock_guard device(deviceMutex_);
        ok = openAndStart(session, err);
    }
    if (ok) startWatchdog(session);
    return ok;
}

void AudioHost::startInBackground(Session& session) {
    if (startThread_.joinable()) startThread_.join();
    startThread_ = std::thread([this, &session] {
        std::string ignored;
        std::lock_guard device(deviceMutex_);
        openAndStart(session, ignored);
    });
    // It watches from the moment the stream runs.
    startWatchdog(session);
}

void AudioHost::stop() {
    if (startThread_.joinable()) startThread_.join();
    // The watchdog's own close (if one runs) and this one share the limit.
    const auto deadline = std::chrono::steady_clock::now() + kCloseLimit;
    stopWatchdog();
    std::lock_guard device(deviceMutex_);
    // A device that died since the watchdog last looked is not waited for.
    const bool gone = deviceSilent();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    closeStream(std::max(left, std::chrono::milliseconds(0)), gone);
    lost_.store(false);
}

int reportedBlockFrames(int periodFrames) noexcept { return periodFrames < 32 ? 128 : periodFrames; }

void deinterleaveInput(const float* input, int channels, int frames, float* inL,
                       float* inR) noexcept OXA_NONBLOCKING {
    if (!input || channels <= 0) {
        std::fill(inL, inL + frames, 0.0f);
        std::fill(inR, inR + frames, 0.0f);
    } else if (channels == 1) {
        std::copy(input, input + frames, inL);
        std::copy(input, input + frames, inR);
    } else {
        for (int i = 0; i < frames; ++i) {
            inL[i] = input[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels)];
            inR[i] = input[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) + 1];
        }
    }
}

void interleaveOutput(const float* outL, const float* outR, int frames, unsigned long deviceFrames,
                      int channels, float* output) noexcept OXA_NONBLOCKING {
    if (!output || channels <= 0) return;
    const auto width = static_cast<std::size_t>(channels);
    const auto n = static_cast<std::size_t>(std::max(frames, 0));
    if (channels == 1) {
        for (std::size_t i = 0; i < n; ++i) output[i] = 0.5f * (outL[i] + outR[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            float* frame = output + i * width;
            frame[0] = outL[i];
            frame[1] = outR[i];
            std::fill(frame + 2, frame + width, 0.0f);
        }
    }
    std::fill(output + n * width, output + static_cast<std::size_t>(deviceFrames) * width, 0.0f);
}

void runAudioCallback(CallbackContext& context, const float* input, float* output,
                      unsigned long deviceFrames) noexcept OXA_NONBLOCKING {
    // Neither PortAudio nor WASAPI clears the output: every path writes all of it.
    context.callbacks.fetch_add(1, std::memory_order_relaxed);
    const int n = static_cast<int>(std::min<unsigned long>(deviceFrames, kMaxCallbackFrames));
    // Counted in before the session is read, so that detachSession either
    // sees this callback inside or this callback sees no session.
    context.inside.fetch_add(1, std::memory_order_seq_cst);
    Session* session = context.session.load(std::memory_order_seq_cst);
    if (!session) {
        context.inside.fetch_sub(1, std::memory_order_release);
        interleaveOutput(nullptr, nullptr, 0, deviceFrames, context.outputChannels, output);
        return;
    }
    deinterleaveInput(input, context.inputChannels, n, context.inL.data(), context.inR.data());
    session->processAudio(n, context.inL.data(), context.inR.data(), context.outL.data(),
                                  context.outR.data());
    if (context.calibration.load(std::memory_order_acquire) == CallbackContext::kCalibrating) {
        const std::size_t total = context.calibrationClicks.size();
        for (int i = 0; i < n; ++i) {
            const std::size_t at = context.calibrationFrame + static_cast<std::size_t>(i);
            const float click = at < total ? context.calibrationClicks[at] : 0.0f;
            context.outL[static_cast<std::size_t>(i)] = click;
            context.outR[static_cast<std::size_t>(i)] = click;
            if (at < total) context.calibrationHeard[at] = context.inL[static_cast<std::size_t>(i)];
        }
        context.calibrationFrame += static_cast<std::size_t>(n);
        if (context.calibrationFrame >= total)
            context.calibration.store(CallbackContext::kCalibrated, std::memory_order_release);
    }
    context.inside.fetch_sub(1, std::memory_order_release);
    interleaveOutput(context.outL.data(), context.outR.data(), n, deviceFrames, context.outputChannels, output);
}

void detachSession(CallbackContext& context) noexcept {
    context.session.store(nullptr, std::memory_order_seq_cst);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (context.inside.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace oxa
