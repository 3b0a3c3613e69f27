#pragma once
// The sound card: one PortAudio stream on the default devices, full duplex
// (1 input channel, 2 output channels, 32-bit float, 48000 Hz, 128-frame
// buffers), or playback only when no duplex stream can be opened. Its
// callback de-interleaves the input, hands every block to
// Session::processAudio and interleaves the result into the output.
//
// Threads: start() runs once, normally on the start-up thread that
// startInBackground() creates and the host owns; stop() (user-interface
// thread, never the device thread) joins that thread before it closes the
// stream, so a window closed while the device is still opening waits for the
// opening to finish instead of racing it. The callback runs on PortAudio's
// device thread and touches only its CallbackContext and the session's
// processAudio. No Qt here.
//
// A lost device: once started, a watchdog thread owned by the host looks at
// the callback counter ten times a second. A running stream whose callback
// has not run for 500 ms, or that the library reports finished, counts as
// lost: the stream is closed, the session is told (Session::deviceStopped
// keeps the take as STOP would), and the default device is opened again
// every 3 s until it runs. No close waits more than 2 s for the device, and
// stop() returns within 2 s of being called once the start-up thread is done:
// a close that takes longer is left to finish on a thread of its own, which
// owns the stream and its callback state from then on. The library's state
// is shared, so nothing is reopened until that close has finished. A
// PortAudio stream on a JACK server that went away is never closed: its stop
// waits for ever (server killed) or its close aborts the process (server shut
// down), so it is left open and the session is told to restart the studio
// to use the device again.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/nonblocking.h"

namespace oxa {

class Session;

// Frames handled in one callback; frames beyond this are output as silence.
inline constexpr int kMaxCallbackFrames = 8192;

// The block size the session is told for a device period: periods below 32
// frames are not trusted and count as 128.
int reportedBlockFrames(int periodFrames) noexcept;

// The callback's state, sized once when the stream opens: nothing allocates
// on the device thread.
struct CallbackContext {
    // Null once the stream is being closed: a late callback plays silence.
    std::atomic<Session*> session{nullptr};
    // Callbacks between reading `session` and their last use of it.
    std::atomic<int> inside{0};
    // Bumped by every callback; the watchdog notices when it stands still.
    std::atomic<std::uint64_t> callbacks{0};
    // Set when the library reports that the stream stopped on its own.
    std::atomic<bool> finished{false};
    int inputChannels = 0;  // interleaved channels of `input`; 0: playback only
    int outputChannels = 2; // interleaved channels of `output`
    std::vector<float> inL = std::vector<float>(kMaxCallbackFrames);
    std::vector<float> inR = std::vector<float>(kMaxCallbackFrames);
    std::vector<float> outL = std::vector<float>(kMaxCallbackFrames);
    std::vector<float> outR = std::vector<float>(kMaxCallbackFrames);
    // Measuring the round trip: while `calibration` is kCalibrating the
    // device thread owns the two buffers below and calibrationFrame, plays
    // the clicks instead of the session's output (the session still runs)
    // and keeps what the input hears beside them; at the end it says
    // kCalibrated. Otherwise the host's controller side owns them.
    static constexpr int kCalibrationIdle = 0, kCalibrating = 1, kCalibrated = 2;
    std::atomic<int> calibration{kCalibrationIdle};
    std::vector<float> calibrationClicks;
    std::vector<float> calibrationHeard;
    std::size_t calibrationFrame = 0;
};

// Device thread: the input's first channel into inL and its second into
// inR (a mono input goes to both, further channels are ignored); without
// input (channels 0 or no buffer) both are zero.
void deinterleaveInput(const float* input, int channels, int frames, float* inL,
                       float* inR) noexcept OXA_NONBLOCKING;

// Device thread: the first `frames` samples of outL/outR into the first two
// channels of each output frame (a mono output gets their mean, channels
// beyond the second get silence), then silence up to `deviceFrames`.
void interleaveOutput(const float* outL, const float* outR, int frames, unsigned long deviceFrames,
                      int channels, float* output) noexcept OXA_NONBLOCKING;

// Device thread: the whole of one callback of `deviceFrames` frames. The
// session processes the first min(deviceFrames, 8192) of them; the rest are
// silent. Without a session the whole output is silent.
void runAudioCallback(CallbackContext& context, const float* input, float* output,
                      unsigned long deviceFrames) noexcept OXA_NONBLOCKING;

// Controller side: no callback uses the session once this returns (a
// callback in progress ends within its block; the wait is bounded all the
// same). A stream left open after its device died may still call back.
void detachSession(CallbackContext& context) noexcept;

class AudioHost {
public:
    AudioHost() = default;
    ~AudioHost(); // stop()
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    // Opens the default devices (duplex, else playback only), tells the
    // session the device's rate and block (Session::setDeviceBlock) and
    // starts the stream. A stream already open is closed first. On failure
    // err is "No audio device" (nothing could be opened) or "Could not start
    // audio device" (opened but would not run; it is closed again, and the
    // session keeps the rate and block it was told).
    bool start(Session& session, std::string& err);
    // Runs start() on a start-up thread owned by the host; the result is
    // dropped (a missing device leaves the studio running without sound).
    void startInBackground(Session& session);
    // Joins the start-up thread, then stops and closes the stream (waiting
    // for a callback in progress). Not on the device thread.
    void stop();

    // The longest time a running device may go without a callback before it
    // counts as lost, how often a lost device is tried again, and the longest
    // a close waits for the device.
    static constexpr std::chrono::milliseconds kSilenceLimit{500};
    static constexpr std::chrono::milliseconds kReopenInterval{3000};
    static constexpr std::chrono::milliseconds kCloseLimit{2000};

    // Measures the running duplex device's round trip: plays a click
    // sequence on the output for 1.5 s, finds it in the input, tells the
    // session the round trip and stores what it adds to the driver's figure
    // for this device in the user's latency settings (latency_settings.h).
    // With nothing heard (no loop from output to input), or without a
    // running duplex device, it changes nothing. `message` says what happened
    // either way. Not on the device thread; blocks for about 1.5 s.
    bool calibrate(Session& session, std::string& message);
    // The same without waiting (the window): begin… starts the clicks and
    // returns at once (false, with the reason, when it cannot start;
    // message "Calibrating…" when it did or already runs);
    // takeCalibrationResult, polled, gives the message once the measurement
    // has ended and was applied as above, and nothing before.
    bool beginCalibration(std::string& message);
    std::optional<std::string> takeCalibrationResult(Session& session);
    bool calibrating() const noexcept { return calibrating_.load(); }
    // The round trip the driver reports for the open stream (input plus
    // output latency) in frames, and the name the calibration is stored
    // under.
    std::int64_t reportedLatencyFrames() const noexcept { return reportedLatencyFrames_.load(); }
    std::string deviceName() const;

    bool running() const noexcept { return running_.load(); }
    // True from the moment a lost device is noticed until it runs again.
    bool deviceLost() const noexcept { return lost_.load(); }
    bool duplex() const noexcept { return duplex_.load(); }
    int sampleRate() const noexcept { return sampleRate_.load(); }
    int blockSize() const noexcept { return blockSize_.load(); }

private:
    // start() without the start-up thread: what that thread itself runs, so it
    // never reads the thread object the user-interface thread is assigning.
    // Both need deviceMutex_ held. closeStream waits at most `limit` for the
    // device and says whether the close finished in that time; `deviceGone`:
    // the device stopped calling back.
    bool openAndStart(Session& session, std::string& err);
    bool closeStream(std::chrono::milliseconds limit = kCloseLimit, bool deviceGone = false) noexcept;
    // Hands the open stream and its callback state to the returned closer
    // and forgets them (the host counts as stopped); the closer stops and
    // closes the stream and frees them. A stream the library cannot close
    // once its device is gone is left open for good (empty closer), and
    // `reopenable` is then false: the library cannot open a device again in
    // this process. Needs deviceMutex_ held.
    std::function<void()> releaseStream(bool deviceGone, bool& reopenable) noexcept;
    // Up to 250 ms: true when a running stream's callback does not run.
    bool deviceSilent() const;
    void startWatchdog(Session& session);
    void stopWatchdog();
    void watch(Session& session);

    // Tells the session the round trip: what the driver reports plus the
    // user's calibration stored for deviceName_. Needs deviceMutex_ held.
    void applyDeviceLatency(Session& session);
    // Once the calibration begun has ended (measured, or the device stopped
    // or never finished it): true, with ok and message set. Needs deviceMutex_ held.
    bool calibrationEndedLocked(Session& session, bool& ok, std::string& message);

    void* stream_ = nullptr; // the open PaStream
    std::string deviceName_ = "Default device"; // under deviceMutex_
    std::atomic<std::int64_t> reportedLatencyFrames_{0};
    bool paInitialised_ = false;
    std::unique_ptr<CallbackContext> context_;
    std::thread startThread_;
    mutable std::mutex deviceMutex_; // held while the stream is opened, watched or released
    std::thread watchdog_;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false; // under watchMutex_
    std::atomic<bool> lost_{false};
    bool reopenable_ = true; // under deviceMutex_
    std::atomic<bool> running_{false};
    std::atomic<bool> duplex_{false};
    std::atomic<int> sampleRate_{48000};
    std::atomic<int> blockSize_{128};
    // A calibration begun and not yet ended: the callback state it runs in
    // and when it counts as stopped (both under deviceMutex_).
    std::atomic<bool> calibrating_{false};
    const CallbackContext* calibrationContext_ = nullptr;
    std::chrono::steady_clock::time_point calibrationDeadline_;
};

} // namespace oxa
