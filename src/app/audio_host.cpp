#include "app/audio_host.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>

#include "app/audio_library_quiet.h"
#include "session/session.h"

namespace oxa {

namespace {

constexpr double kRequestedRate = 48000.0;
constexpr unsigned long kRequestedFrames = 128;

// PortAudio's callback: the device thread.
int paCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
               PaStreamCallbackFlags, void* userData) noexcept OXA_NONBLOCKING {
    runAudioCallback(*static_cast<CallbackContext*>(userData), static_cast<const float*>(input),
                     static_cast<float*>(output), frames);
    return paContinue;
}

// PortAudio's notice that the stream stopped, on its own or because it was
// told to; the watchdog heeds it only while the host counts the stream as running.
void paFinished(void* userData) noexcept {
    static_cast<CallbackContext*>(userData)->finished.store(true);
}

PaStream* openStream(const PaStreamParameters* in, const PaStreamParameters* out, CallbackContext* context) {
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, in, out, kRequestedRate, kRequestedFrames, paNoFlag, paCallback, context) != paNoError)
        return nullptr;
    return stream;
}

} // namespace

bool AudioHost::openAndStart(Session& session, std::string& err) {
    closeStream();

    quietAudioLibraries();
    if (Pa_Initialize() != paNoError) {
        err = "No audio device";
        return false;
    }
    paInitialised_ = true;

    context_ = std::make_unique<CallbackContext>();
    context_->session = &session;

    PaStreamParameters out{};
    out.device = Pa_GetDefaultOutputDevice();
    PaStream* stream = nullptr;
    if (out.device != paNoDevice) {
        out.channelCount = 2;
        out.sampleFormat = paFloat32;
        out.suggestedLatency = Pa_GetDeviceInfo(out.device)->defaultLowOutputLatency;

        PaStreamParameters in{};
        in.device = Pa_GetDefaultInputDevice();
        if (in.device != paNoDevice) {
            in.channelCount = 1;
            in.sampleFormat = paFloat32;
            in.suggestedLatency = Pa_GetDeviceInfo(in.device)->defaultLowInputLatency;
            context_->inputChannels = 1;
            stream = openStream(&in, &out, context_.get());
        }
        if (!stream) {
            // Playback only: the session then hears silence as its input.
            context_->inputChannels = 0;
            stream = openStream(nullptr, &out, context_.get());
        }
    }
    if (!stream) {
        context_.reset();
        Pa_Terminate();
        paInitialised_ = false;
        err = "No audio device";
        return false;
    }
    context_->outputChannels = 2;
    Pa_SetStreamFinishedCallback(stream, paFinished);
    stream_ = stream;
    duplex_ = context_->inputChannels > 0;

    // The rate the stream really runs at, and the block the callback gets:
    // PortAudio hands the callback exactly the frames per buffer that were
    // asked for, whatever the device's own period.
    const PaStreamInfo* info = Pa_GetStreamInfo(stream);
    const int rate = info && info->sampleRate > 0 ? static_cast<int>(std::lround(info->sampleRate))
                                                  : static_cast<int>(kRequestedRate);
    const int block = reportedBlockFrames(static_cast<int>(kRequestedFrames));
    sampleRate_ = rate;
    blockSize_ = block;
    session.setDeviceBlock(rate, block);
    const double reportedSec = info ? info->outputLatency + (duplex_ ? info->inputLatency : 0.0) : 0.0;
    reportedLatencyFrames_ = static_cast<std::int64_t>(std::llround(std::max(reportedSec, 0.0) * rate));
    const PaDeviceInfo* outInfo = Pa_GetDeviceInfo(out.device);
    const PaDeviceIndex inDevice = Pa_GetDefaultInputDevice();
    const PaDeviceInfo* inInfo = duplex_ && inDevice != paNoDevice ? Pa_GetDeviceInfo(inDevice) : nullptr;
    deviceName_ = std::string(inInfo && inInfo->name ? inInfo->name : "no input") + " / " +
                  (outInfo && outInfo->name ? outInfo->name : "output");
    applyDeviceLatency(session);

    if (Pa_StartStream(stream) != paNoError) {
        closeStream();
        err = "Could not start audio device";
        return false;
    }
    running_ = true;
    return true;
}

std::function<void()> AudioHost::releaseStream(bool deviceGone, bool& reopenable) noexcept {
    // A JACK stream whose server went away cannot be closed: Pa_StopStream
    // waits for a process thread that is gone (server killed), and the close
    // asserts when it cannot unregister its ports (server shut down), which
    // aborts the process. It stays open for good, and so does PortAudio.
    if (deviceGone && stream_) {
        const PaStreamInfo* info = Pa_GetStreamInfo(static_cast<PaStream*>(stream_));
        const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        const PaDeviceInfo* deviceInfo = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        if (info && jack >= 0 && deviceInfo && deviceInfo->hostApi == jack) {
            running_ = false;
            duplex_ = false;
            if (context_) detachSession(*context_);
            (void)context_.release(); // the stream may still hold it
            stream_ = nullptr;
            paInitialised_ = false;
            reopenable = false;
            return {};
        }
    }
    running_ = false;
    duplex_ = false;
    auto* stream = static_cast<PaStream*>(stream_);
    CallbackContext* context = context_.release();
    const bool initialised = paInitialised_;
    stream_ = nullptr;
    paInitialised_ = false;
    if (!stream && !context && !initialised) return {};
    // From here on a callback still running plays silence.
    if (context) detachSession(*context);
    return [stream, context, initialised] {
        if (stream) {
            // Pa_StopStream waits for a callback in progress to return. On a
            // JACK server that was killed it never returns (the stop waits for
            // a process thread that is gone).
            if (Pa_IsStreamStopped(stream) == 0) Pa_StopStream(stream);
            Pa_CloseStream(stream);
        }
        delete context;
        if (initialised) Pa_Terminate();
    };
}

} // namespace oxa
