// Measuring the sound card's round trip and applying the user's stored
// calibration: shared by the PortAudio and the WASAPI host.
#include "app/audio_host.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/number_text.h"
#include "dsp/round_trip.h"
#include "session/latency_settings.h"
#include "session/session.h"

namespace oxa {

namespace {

// Clicks for 0.76 s, then listening; round trips up to half a second are found.
constexpr double kCalibrationSec = 1.5;
// At 48000 Hz this lets the measurement search up to 24000 frames of delay between the clicks sent
// and the signal heard.
constexpr double kLongestRoundTripSec = 0.5;

} // namespace

std::string AudioHost::deviceName() const {
    std::lock_guard device(deviceMutex_);
    return deviceName_;
}

// The stored value per device name is an offset added to the latency the device reports, and an
// unknown name adds 0. The sum is clamped at 0, so a reported 480 with a stored -600 gives 0.
void AudioHost::applyDeviceLatency(Session& session) {
    const auto table = readLatencySettings(latencySettingsPath());
    const auto stored = table.find(deviceName_);
    const std::int64_t calibration = stored == table.end() ? 0 : stored->second;
    session.setRoundTripLatencyFrames(std::max<std::int64_t>(reportedLatencyFrames_.load() + calibration, 0));
}

// A call while a calibration already runs returns true with the same message and starts nothing
// new.
bool AudioHost::beginCalibration(std::string& message) {
    std::lock_guard device(deviceMutex_);
    if (calibrating_.load()) {
        message = "Calibrating\u2026";
        return true;
    }
    if (!running_.load() || !context_ || !duplex_.load()) {
        message = "Calibration needs a running sound card with an input";
        return false;
    }
    CallbackContext& context = *context_;
    // The rate is clamped to at least 1, so the click buffer and the later millisecond figure
    // never divide by zero.
    const int rate = std::max(1, sampleRate_.load());
    // The device thread owns the buffers only from the store below on.
    context.calibrationClicks = dsp::roundTripClicks(rate, static_cast<std::size_t>(kCalibrationSec * rate));
    context.calibrationHeard.assign(context.calibrationClicks.size(), 0.0f);
    context.calibrationFrame = 0;
    // This release store hands the filled buffers to the device callback, which checks the state
    // with an acquire load before it touches them.
    context.calibration.store(CallbackContext::kCalibrating, std::memory_order_release);
    calibrationContext_ = &context;
    // The deadline allows 2 s beyond the click run, so a callback that stops being called ends the
    // calibration after about 3.5 s.
    calibrationDeadline_ = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(kCalibrationSec)) +
                           std::chrono::seconds(2);
    calibrating_.store(true);
    message = "Calibrating\u2026";
    return true;
}

// The caller holds deviceMutex_. The function returns false while the run continues; once it has
// ended it returns true with ok and message set.
bool AudioHost::calibrationEndedLocked(Session& session, bool& ok, std::string& message) {
    if (!calibrating_.load()) return false;
    // A stream closed or reopened meanwhile took the clicks with it.
    CallbackContext* context = context_ && context_.get() == calibrationContext_ ? context_.get() : nullptr;
    if (context && context->calibration.load(std::memory_order_acquire) != CallbackContext::kCalibrated &&
        std::chrono::steady_clock::now() < calibrationDeadline_)
        return false;
    calibrating_.store(false);
    calibrationContext_ = nullptr;
    ok = false;
    // The exchange puts the context back to idle either way. Any state other than kCalibrated
    // means the deadline passed before every click frame was recorded.
    if (!context || context->calibration.exchange(CallbackContext::kCalibrationIdle) != CallbackContext::kCalibrated) {
        message = "The sound card stopped playing; the calibration is unchanged";
        return true;
    }
    const int rate = std::max(1, sampleRate_.load());
    const int measured = dsp::measureRoundTripFrames(context->calibrationClicks, context->calibrationHeard,
                                                     static_cast<int>(kLongestRoundTripSec * rate));
    if (measured < 0) {
        message = "No signal heard: connect the output to the input and calibrate again. Nothing changed.";
        return true;
    }
    // The offset is stored rather than the measurement itself. Measuring 1100 frames against a
    // reported 960 stores 140, so applyDeviceLatency later rebuilds 960 + 140 = 1100.
    const std::int64_t calibration = measured - reportedLatencyFrames_.load();
    session.setRoundTripLatencyFrames(measured);
    const std::string figure = std::to_string(measured) + " frames (" +
                               fixedText(1000.0 * measured / rate, 1) + " ms)";
    ok = true;
    if (!storeLatencyCalibration(latencySettingsPath(), deviceName_, calibration)) {
        message = "Round trip " + figure + "; it could not be stored and holds until the studio closes";
        return true;
    }
    message = "Round trip " + figure + ", stored for " + deviceName_;
    return true;
}

std::optional<std::string> AudioHost::takeCalibrationResult(Session& session) {
    // This unlocked check keeps window polls from taking deviceMutex_ when no calibration runs.
    if (!calibrating_.load()) return std::nullopt; // no lock at every tick of the window
    std::lock_guard device(deviceMutex_);
    bool ok = false;
    std::string message;
    if (!calibrationEndedLocked(session, ok, message)) return std::nullopt;
    return message;
}

// The function blocks until the run ends and returns true only when a measurement was applied. It
// releases the lock between 10 ms polls so stop and other holders of deviceMutex_ can proceed.
bool AudioHost::calibrate(Session& session, std::string& message) {
    if (!beginCalibration(message)) return false;
    for (;;) {
        {
            std::lock_guard device(deviceMutex_);
            bool ok = false;
            if (calibrationEndedLocked(session, ok, message)) return ok;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace oxa
