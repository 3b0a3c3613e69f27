// The sound card on Windows: WASAPI in shared mode, event-driven, on the
// default render and capture endpoints. The same contract as the PortAudio
// host (audio_host.h): 48 kHz 32-bit float where the device takes it, else
// the device's own mix format (the session's rate follows); full duplex, or
// playback only when the capture endpoint is missing or will not run at the
// render rate; "No audio device" / "Could not start audio device".
//
// Threads: the device thread is ours. It registers with MMCSS as "Pro Audio",
// waits for the render endpoint's event, pulls what the capture endpoint has,
// runs the shared callback (runAudioCallback) into the render buffer and
// releases it. Everything it touches is sized when the stream opens; it
// allocates nothing, takes no lock and touches no file. stop() sets the stop
// flag, wakes it and joins it.
#include "app/audio_host.h"

#include <windows.h>

#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "session/session.h"

namespace oxa {
namespace {

constexpr int kRequestedRate = 48000;
// 100-nanosecond units, as WASAPI counts time.
constexpr REFERENCE_TIME kHundredNsPerSecond = 10000000;

template <class T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// 32-bit float, interleaved, `channels` channels at `rate` Hz.
WAVEFORMATEXTENSIBLE floatFormat(int rate, int channels) {
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = static_cast<WORD>(channels);
    f.Format.nSamplesPerSec = static_cast<DWORD>(rate);
    f.Format.wBitsPerSample = 32;
    f.Format.nBlockAlign = static_cast<WORD>(4 * channels);
    f.Format.nAvgBytesPerSec = f.Format.nSamplesPerSec * f.Format.nBlockAlign;
    f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    f.Samples.wValidBitsPerSample = 32;
    f.dwChannelMask = channels == 1 ? SPEAKER_FRONT_CENTER : SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    f.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    return f;
}

bool isFloat32(const WAVEFORMATEX& f) {
    if (f.wBitsPerSample != 32) return false;
    if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
    if (f.wFormatTag != WAVE_FORMAT_EXTENSIBLE) return false;
    const auto& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
    return IsEqualGUID(x.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
}

// The format the client will run in: 48 kHz float in the endpoint's own
// channel count when the endpoint takes it, else its mix format when that is
// float (shared mode always takes its mix format), else nothing.
bool chooseFormat(IAudioClient* client, int wantRate, WAVEFORMATEXTENSIBLE& chosen) {
    WAVEFORMATEX* mix = nullptr;
    if (FAILED(client->GetMixFormat(&mix)) || !mix) return false;
    const int channels = std::max<int>(1, mix->nChannels);
    WAVEFORMATEXTENSIBLE want = floatFormat(wantRate, channels);
    WAVEFORMATEX* closest = nullptr;
    const HRESULT supported =
        client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &want.Format, &closest);
    if (closest) ::CoTaskMemFree(closest);
    bool ok = false;
    if (supported == S_OK) {
        chosen = want;
        ok = true;
    } else if (isFloat32(*mix)) {
        chosen = floatFormat(static_cast<int>(mix->nSamplesPerSec), channels);
        ok = true;
    }
    ::CoTaskMemFree(mix);
    return ok;
}

// An event-driven shared-mode client in `format`; its buffer in frames.
bool initialise(IAudioClient* client, const WAVEFORMATEXTENSIBLE& format, HANDLE event, UINT32& bufferFrames) {
    REFERENCE_TIME period = 0;
    client->GetDevicePeriod(&period, nullptr);
    const DWORD flags = event ? AUDCLNT_STREAMFLAGS_EVENTCALLBACK : 0;
    // Capture is polled from the render thread: it gets a longer buffer, so a
    // late wake-up loses nothing.
    const REFERENCE_TIME duration = event ? 0 : kHundredNsPerSecond / 5;
    if (FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, duration, 0, &format.Format, nullptr)))
        return false;
    if (event && FAILED(client->SetEventHandle(event))) return false;
    return SUCCEEDED(client->GetBufferSize(&bufferFrames));
}

struct WasapiStream {
    IMMDeviceEnumerator* enumerator = nullptr;
    IMMDevice* renderDevice = nullptr;
    IMMDevice* captureDevice = nullptr;
    IAudioClient* renderClient = nullptr;
    IAudioClient* captureClient = nullptr;
    IAudioRenderClient* render = nullptr;
    IAudioCaptureClient* capture = nullptr;
    HANDLE event = nullptr;
    UINT32 renderBufferFrames = 0;
    int renderChannels = 2;
    int captureChannels = 0;
    CallbackContext* context = nullptr;

    // Captured frames not yet handed to the session (interleaved), and the
    // block handed to it; both sized at open.
    std::vector<float> captured;
    std::size_t capturedFrames = 0;
    std::vector<float> input;

    std::atomic<bool> stopRequested{false};
    std::thread thread;

    ~WasapiStream() {
        if (thread.joinable()) {
            stopRequested.store(true);
            if (event) ::SetEvent(event);
            thread.join();
        }
        if (renderClient) renderClient->Stop();
        if (captureClient) captureClient->Stop();
        release(capture);
        release(render);
        release(captureClient);
        release(renderClient);
        release(captureDevice);
        release(renderDevice);
        release(enumerator);
        if (event) ::CloseHandle(event);
    }

    // Device thread: moves what the capture endpoint holds into `captured`;
    // what does not fit (the session fell behind) is dropped, oldest kept.
    void pullCapture() noexcept OXA_NONBLOCKING {
        if (!capture) return;
        const std::size_t width = static_cast<std::size_t>(captureChannels);
        const std::size_t capacity = captured.size() / width;
        for (;;) {
            UINT32 packet = 0;
            if (FAILED(capture->GetNextPacketSize(&packet)) || packet == 0) return;
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            if (FAILED(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) return;
            const std::size_t take = std::min<std::size_t>(frames, capacity - capturedFrames);
            float* to = captured.data() + capturedFrames * width;
            if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) || !data) std::fill(to, to + take * width, 0.0f);
            else std::memcpy(to, data, take * width * sizeof(float));
            capturedFrames += take;
            capture->ReleaseBuffer(frames);
        }
    }

    // Device thread: one wake-up of the render endpoint.
    void renderOnce() noexcept OXA_NONBLOCKING {
        UINT32 padding = 0;
        if (FAILED(renderClient->GetCurrentPadding(&padding))) return;
        const UINT32 frames = renderBufferFrames - std::min(padding, renderBufferFrames);
        if (frames == 0) return;
        BYTE* out = nullptr;
        if (FAILED(render->GetBuffer(frames, &out)) || !out) return;
        pullCapture();
        const float* in = nullptr;
        if (capture) {
            // The oldest captured frames go with this block; missing ones are silence.
            const std::size_t width = static_cast<std::size_t>(captureChannels);
            const std::size_t n = std::min<std::size_t>(frames, input.size() / width);
            const std::size_t have = std::min(n, capturedFrames);
            std::copy(captured.begin(), captured.begin() + static_cast<std::ptrdiff_t>(have * width), input.begin());
            std::fill(input.begin() + static_cast<std::ptrdiff_t>(have * width),
                      input.begin() + static_cast<std::ptrdiff_t>(n * width), 0.0f);
            std::copy(captured.begin() + static_cast<std::ptrdiff_t>(have * width),
                      captured.begin() + static_cast<std::ptrdiff_t>(capturedFrames * width), captured.begin());
            capturedFrames -= have;
            in = input.data();
        }
        runAudioCallback(*context, in, reinterpret_cast<float*>(out), frames);
        render->ReleaseBuffer(frames, 0);
    }

    void run() noexcept {
        ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        DWORD taskIndex = 0;
        const HANDLE mmcss = ::AvSetMmThreadCharacteristicsW(L"Pro Audio", &taskIndex);
        while (!stopRequested.load(std::memory_order_acquire)) {
            // The device's own clock paces this thread; the timeout only
            // notices a device that stopped ticking.
            if (::WaitForSingleObject(event, 200) != WAIT_OBJECT_0) continue;
            if (stopRequested.load(std::memory_order_acquire)) break;
            renderOnce();
        }
        if (mmcss) ::AvRevertMmThreadCharacteristics(mmcss);
        ::CoUninitialize();
    }
};

// The default endpoint of `flow` and its client, or false.
bool openEndpoint(IMMDeviceEnumerator* enumerator, EDataFlow flow, IMMDevice*& device, IAudioClient*& client) {
    if (FAILED(enumerator->GetDefaultAudioEndpoint(flow, eConsole, &device)) || !device) return false;
    return SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client))) &&
           client;
}

} // namespace

bool AudioHost::openAndStart(Session& session, std::string& err) {
    closeStream();
    // COM for this thread (the start-up thread, or the caller's); the objects
    // are free-threaded, so the device thread may use them.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool comHere = SUCCEEDED(com);

    auto s = std::make_unique<WasapiStream>();
    auto fail = [&](const char* text) {
        s.reset();
        if (comHere) ::CoUninitialize();
        err = text;
        return false;
    };
    if (FAILED(::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&s->enumerator))) ||
        !s->enumerator)
        return fail("No audio device");
    if (!openEndpoint(s->enumerator, eRender, s->renderDevice, s->renderClient)) return fail("No audio device");

    WAVEFORMATEXTENSIBLE renderFormat{};
    if (!chooseFormat(s->renderClient, kRequestedRate, renderFormat)) return fail("Could not start audio device");
    const int rate = static_cast<int>(renderFormat.Format.nSamplesPerSec);
    s->renderChannels = renderFormat.Format.nChannels;
    s->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s->event || !initialise(s->renderClient, renderFormat, s->event, s->renderBufferFrames) ||
        FAILED(s->renderClient->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&s->render))))
        return fail("Could not start audio device");

    // Capture at the render rate, or none (playback only).
    WAVEFORMATEXTENSIBLE captureFormat{};
    UINT32 captureBufferFrames = 0;
    if (openEndpoint(s->enumerator, eCapture, s->captureDevice, s->captureClient) &&
        chooseFormat(s->captureClient, rate, captureFormat) &&
        static_cast<int>(captureFormat.Format.nSamplesPerSec) == rate &&
        initialise(s->captureClient, captureFormat, nullptr, captureBufferFrames) &&
        SUCCEEDED(s->captureClient->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&s->capture)))) {
        s->captureChannels = captureFormat.Format.nChannels;
    } else {
        release(s->capture);
        release(s->captureClient);
        release(s->captureDevice);
        s->captureChannels = 0;
    }

    context_ = std::make_unique<CallbackContext>();
    context_->session = &session;
    context_->inputChannels = s->captureChannels;
    context_->outputChannels = s->renderChannels;
    s->context = context_.get();
    if (s->captureChannels > 0) {
        const std::size_t width = static_cast<std::size_t>(s->captureChannels);
        s->captured.assign((static_cast<std::size_t>(captureBufferFrames) + s->renderBufferFrames) * width, 0.0f);
        s->input.assign(static_cast<std::size_t>(std::max<UINT32>(s->renderBufferFrames, 1)) * width, 0.0f);
    }

    REFERENCE_TIME period = 0;
    s->renderClient->GetDevicePeriod(&period, nullptr);
    const int periodFrames = static_cast<int>(period * rate / kHundredNsPerSecond);
    session.setDeviceBlock(rate, std::min(reportedBlockFrames(periodFrames), kMaxCallbackFrames));
    // The shared-mode engine's own figures are not reported here: the round
    // trip is the user's calibration alone.
    reportedLatencyFrames_ = 0;
    deviceName_ = "Default device";
    applyDeviceLatency(session);

    // Silence in the whole buffer before the start, so the first period plays nothing stale.
    BYTE* first = nullptr;
    if (SUCCEEDED(s->render->GetBuffer(s->renderBufferFrames, &first)))
        s->render->ReleaseBuffer(s->renderBufferFrames, AUDCLNT_BUFFERFLAGS_SILENT);

    if (FAILED(s->renderClient->Start()) || (s->captureClient && FAILED(s->captureClient->Start()))) {
        context_.reset();
        return fail("Could not start audio device");
    }
    WasapiStream* raw = s.get();
    s->thread = std::thread([raw] { raw->run(); });

    stream_ = s.release();
    paInitialised_ = comHere; // this build's meaning: COM to release at close
    duplex_.store(raw->captureChannels > 0);
    sampleRate_.store(rate);
    blockSize_.store(reportedBlockFrames(periodFrames));
    running_.store(true);
    return true;
}

std::function<void()> AudioHost::releaseStream(bool, bool&) noexcept {
    // The device thread waits for its event at most 200 ms at a time, so
    // deleting the stream (which joins it) ends even when the device is gone.
    running_.store(false);
    duplex_.store(false);
    auto* stream = static_cast<WasapiStream*>(stream_);
    CallbackContext* context = context_.release();
    stream_ = nullptr;
    // COM stays initialised on the thread that opened the stream; nothing to undo here.
    paInitialised_ = false;
    if (!stream && !context) return {};
    // From here on a callback still running plays silence.
    if (context) detachSession(*context);
    return [stream, context] {
        delete stream; // joins the device thread first
        delete context;
    };
}

} // namespace oxa
