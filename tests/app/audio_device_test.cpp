// The audio host on a real device: a JACK server with the dummy driver and
// two loopback ports, started by the CTest fixture (jack_fixture.sh). Its
// default duplex device is a digital loop: the input hears the output's left
// channel sample for sample, 256 frames (two 128-frame periods) later.
// Without a server the tests skip and say why.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "app/audio_host.h"
#include "app_test_support.h"
#include "support/wait_until.h"
#include "engine/mixer_engine.h"
#include "base/number_text.h"
#include "project/project_file.h"
#include "session/latency_settings.h"
#include "session/live_session.h"
#include "session/session.h"

namespace oxa {
namespace {

using namespace std::chrono_literals;

constexpr int kLoopDelayFrames = 256;

std::int64_t playheadOf(const Session& session) { return session.playheadFrames(); }

// Waits up to `limit` for the device to move the playhead past `frames`.
bool waitForPlayhead(Session& session, std::int64_t frames, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (playheadOf(session) >= frames) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class AudioDevice : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = test::useJackFixture("loop");
        if (!why.empty()) GTEST_SKIP() << why;
        // The latency settings go to this test's own folder.
        ::setenv("XDG_CONFIG_HOME", (root.path() / "config").c_str(), 1);
        std::string err;
        ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    }
    test::TempRoot root;
    Session session;
};

TEST_F(AudioDevice, StartOpensADuplexStreamAt48kAndDrivesTheSession) {
    AudioHost host;
    std::string err;
    ASSERT_TRUE(host.start(session, err)) << err;
    EXPECT_TRUE(host.running());
    EXPECT_TRUE(host.duplex());
    EXPECT_EQ(host.sampleRate(), 48000);
    EXPECT_EQ(host.blockSize(), 128);
    EXPECT_EQ(session.sampleRate(), 48000);
    EXPECT_EQ(session.project().sampleRate, 48000);
    EXPECT_EQ(session.deviceBlock(), 128);

    ASSERT_TRUE(session.startPlayback());
    EXPECT_TRUE(waitForPlayhead(session, 12000)) << "the device did not call processAudio";

    host.stop();
    EXPECT_FALSE(host.running());
    const std::int64_t stopped = playheadOf(session);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(playheadOf(session), stopped) << "the callback ran after stop";
}

TEST_F(AudioDevice, StartUpThreadOpensTheDeviceAndStopJoinsIt) {
    AudioHost host;
    host.startInBackground(session);
    ASSERT_TRUE(session.startPlayback());
    EXPECT_TRUE(waitForPlayhead(session, 4800)) << "the start-up thread did not start the device";
    EXPECT_TRUE(host.running());
    host.stop();
    EXPECT_FALSE(host.running());

    // Closing while the start-up thread is still opening the device.
    host.startInBackground(session);
    host.stop();
    EXPECT_FALSE(host.running());
}

// Records 2 s of the demo bed through the loop on the armed track, which is
// muted so that monitoring does not feed the loop back into itself: playback
// from the start, the device started (and calibrated when asked), REC once
// half a second has played. The take is then compared with what the studio
// played: the result is the lag d at which every frame of the clip, as placed
// on the timeline, equals the studio's left channel d frames later (0: the
// take lines up with the bed), or nothing when no lag within ±2048 fits.
//
// The transport runs before the device starts, so the studio's mixer plays
// from frame 0 without a stopped block in between (a stopped mixer repeats
// the block at the playhead) and a fresh mixer playing from frame 0 in the
// same 128-frame blocks reproduces every sample of it.
std::optional<int> recordTheLoopAndFindTheLag(Session& session, AudioHost& host, bool calibrate) {
    const int armedIndex = session.recordTargetIndex();
    EXPECT_GE(armedIndex, 0);
    if (armedIndex < 0) return std::nullopt;
    const auto armed = static_cast<std::size_t>(armedIndex);
    EXPECT_TRUE(session.project().tracks.at(armed).clips.empty());
    session.toggleMute(armed);
    EXPECT_TRUE(session.startPlayback());
    std::string err;
    EXPECT_TRUE(host.start(session, err)) << err;
    EXPECT_TRUE(host.duplex());
    if (calibrate) {
        std::string message;
        EXPECT_TRUE(host.calibrate(session, message)) << message;
        EXPECT_EQ(session.roundTripLatencyFrames(), kLoopDelayFrames) << message;
        std::cout << "[ measured ] " << message << "; the driver reports " << host.reportedLatencyFrames()
                  << " frames\n";
    }
    EXPECT_TRUE(waitForPlayhead(session, 24000)) << "the device did not play";
    EXPECT_TRUE(session.startRecording(err)) << err;
    std::this_thread::sleep_for(2s); // two seconds of the take
    EXPECT_TRUE(session.stopRecording(err)) << err;
    host.stop();

    const Project project = session.project();
    const AssetTable assets = session.assetAudio();
    const Track& track = project.tracks[armed];
    EXPECT_EQ(track.clips.size(), 1u) << session.statusText();
    if (track.clips.size() != 1) return std::nullopt;
    const Clip& clip = track.clips[0];
    const SharedAudio take = assets.at(clip.assetId);
    EXPECT_EQ(take->channels, 1);
    EXPECT_EQ(take->sampleRate, 48000);
    EXPECT_GT(take->frames, 48000) << "less than a second was recorded";
    EXPECT_GE(clip.timelineStartSec, 0.4) << "the take should lie near where the recording started";
    const auto startFrame = static_cast<std::int64_t>(std::llround(clip.timelineStartSec * 48000.0));
    const auto offsetFrames = static_cast<std::int64_t>(std::llround(clip.sourceOffsetSec * 48000.0));

    // What the studio played: the same project (the take's track muted)
    // mixed again from frame 0.
    constexpr int kMaxLag = 2048;
    MixerEngine studio;
    studio.prepare(project, 128);
    studio.setAssets(assets);
    studio.transport.playing = true;
    const auto played = static_cast<std::size_t>(startFrame + take->frames + 2 * kMaxLag + 128);
    std::vector<float> left(played), right(played);
    for (std::size_t done = 0; done + 128 <= played; done += 128)
        studio.processBlock(128, left.data() + done, right.data() + done, nullptr, nullptr);
    float loudest = 0.0f;
    for (float sample : left) loudest = std::max(loudest, std::fabs(sample));
    EXPECT_GT(loudest, 0.05f) << "the bed should be heard";

    // The loop's first frames after REC may still carry what it heard before
    // the device settled: they are left out of the comparison.
    const std::int64_t first = kLoopDelayFrames, last = take->frames - offsetFrames;
    for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
        if (startFrame + first + lag < 0) continue;
        bool fits = true;
        for (std::int64_t k = first; k < last && fits; ++k)
            fits = std::fabs(take->samples[static_cast<std::size_t>(offsetFrames + k)] -
                             left[static_cast<std::size_t>(startFrame + k + lag)]) <= 1e-6f;
        if (fits) return lag;
    }
    return std::nullopt;
}

// Calibrated on the loop, the take lines up with the bed it was recorded to.
TEST_F(AudioDevice, ACalibratedTakeLinesUpWithTheBed) {
    AudioHost host;
    const std::optional<int> lag = recordTheLoopAndFindTheLag(session, host, true);
    ASSERT_TRUE(lag.has_value()) << "the take is not the studio's output at any lag";
    EXPECT_LE(std::abs(*lag), 1) << "the take lies " << *lag << " frames off the bed";
    // The measurement is kept for the next start.
    const auto stored = readLatencySettings(latencySettingsPath());
    ASSERT_EQ(stored.count(host.deviceName()), 1u) << host.deviceName();
    EXPECT_EQ(stored.at(host.deviceName()) + host.reportedLatencyFrames(), kLoopDelayFrames);
}

// The window's Calibrate does not wait: begun, it returns while the clicks
// still have 1.5 s to play, and the measurement arrives by polling.
TEST_F(AudioDevice, ABegunCalibrationReturnsAtOnceAndItsResultIsPolled) {
    AudioHost host;
    std::string err;
    ASSERT_TRUE(host.start(session, err)) << err;
    std::string message;
    ASSERT_TRUE(host.beginCalibration(message)) << message;
    EXPECT_EQ(message, "Calibrating\u2026");
    EXPECT_TRUE(host.calibrating());
    EXPECT_FALSE(host.takeCalibrationResult(session).has_value()) << "1.5 s of clicks cannot have played yet";
    ASSERT_TRUE(host.beginCalibration(message)) << "a second press while it runs changes nothing";
    std::optional<std::string> result;
    ASSERT_TRUE(test::waitUntil([&] {
        result = host.takeCalibrationResult(session);
        return result.has_value();
    }));
    EXPECT_EQ(*result, "Round trip 256 frames (5.3 ms), stored for " + host.deviceName());
    EXPECT_EQ(session.roundTripLatencyFrames(), kLoopDelayFrames);
    EXPECT_FALSE(host.calibrating());
    EXPECT_FALSE(host.takeCalibrationResult(session).has_value()) << "the result is given once";
    host.stop();
}

// A stored calibration 48 frames too long moves the take 48 frames too early.
TEST_F(AudioDevice, AWrongStoredCalibrationMisplacesTheTakeByExactlyTheError) {
    constexpr int kErrorFrames = 48;
    std::string name;
    std::int64_t reported = 0;
    {
        AudioHost probe; // the device's name and the driver's figure
        std::string err;
        ASSERT_TRUE(probe.start(session, err)) << err;
        name = probe.deviceName();
        reported = probe.reportedLatencyFrames();
        probe.stop();
    }
    ASSERT_TRUE(storeLatencyCalibration(latencySettingsPath(), name, kLoopDelayFrames + kErrorFrames - reported));
    AudioHost host;
    const std::optional<int> lag = recordTheLoopAndFindTheLag(session, host, false);
    ASSERT_TRUE(lag.has_value()) << "the take is not the studio's output at any lag";
    EXPECT_EQ(session.roundTripLatencyFrames(), kLoopDelayFrames + kErrorFrames);
    EXPECT_EQ(*lag, kErrorFrames);
}

// A device with outputs only: the host falls back to a playback stream, and
// a take recorded meanwhile is silence of the recorded length.
TEST(AudioDevicePlaybackOnly, FallsBackToPlaybackAndRecordsSilence) {
    const std::string why = test::useJackFixture("playback");
    if (!why.empty()) GTEST_SKIP() << why;
    test::TempRoot root;
    Session session;
    std::string err;
    ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;

    AudioHost host;
    ASSERT_TRUE(host.start(session, err)) << err;
    EXPECT_TRUE(host.running());
    EXPECT_FALSE(host.duplex());
    EXPECT_EQ(host.sampleRate(), 48000);

    // From frame 0: every frame the playhead passes while recording is a
    // frame of the take.
    ASSERT_EQ(playheadOf(session), 0);
    ASSERT_TRUE(session.startRecording(err)) << err;
    ASSERT_TRUE(waitForPlayhead(session, 24000)) << "the device did not play";
    const std::int64_t before = playheadOf(session);
    ASSERT_TRUE(session.stopRecording(err)) << err;
    host.stop();

    ASSERT_GE(session.recordTargetIndex(), 0);
    const Project project = session.project();
    const Track& track = project.tracks.at(static_cast<std::size_t>(session.recordTargetIndex()));
    ASSERT_EQ(track.clips.size(), 1u) << session.statusText();
    const SharedAudio take = session.assetAudio().at(track.clips[0].assetId);
    // A few more blocks may pass before stopRecording clears the take's flag.
    EXPECT_GE(take->frames, before);
    EXPECT_LE(take->frames, before + 4800);
    EXPECT_TRUE(std::all_of(take->samples.begin(), take->samples.end(), [](float v) { return v == 0.0f; }));
}

// Waits up to `limit` for the status line to contain `text` with no task running.
bool waitForMessage(Session& session, const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (session.status().message.find(text) != std::string::npos && !session.taskRunning()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The fixture's "lost" server, which these tests kill and start again (the
// fixture script's "revive"), one test at a time.
class AudioDeviceLost : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = test::useJackFixture("lost");
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(reviveServer()) << "the lost server could not be started again";
        std::string err;
        ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    }
    static bool reviveServer() {
        const std::string command = std::string("'") + OXA_JACK_FIXTURE_SCRIPT + "' revive '" +
                                    std::getenv("OXA_TEST_JACK_DIR") + "' lost >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    static bool killServer(int signal) {
        const std::string text =
            test::readText(std::filesystem::path(std::getenv("OXA_TEST_JACK_DIR")) / "lost.pid");
        return !text.empty() && ::kill(static_cast<pid_t>(std::stol(text)), signal) == 0;
    }
    test::TempRoot root;
    Session session;
};

// The JACK server dies 2 s into a take (kill -9, as a crash leaves it): the
// studio notices, keeps the take in the saved project at the length that was
// recorded and says so.
TEST_F(AudioDeviceLost, AServerKilledMidTakeKeepsTheTakeAndSaysSo) {
    const int target = session.recordTargetIndex();
    ASSERT_GE(target, 0);
    AudioHost host;
    std::string err;
    ASSERT_TRUE(host.start(session, err)) << err;
    ASSERT_TRUE(session.startRecording(err)) << err;
    ASSERT_TRUE(waitForPlayhead(session, 2 * 48000)) << "the device did not play";
    const double recordedSec = static_cast<double>(playheadOf(session)) / 48000.0;
    ASSERT_TRUE(killServer(SIGKILL));
    const auto killed = std::chrono::steady_clock::now();

    ASSERT_TRUE(waitForMessage(session, "The audio device stopped: take kept (", 5000ms))
        << "status: " << session.status().message;
    const std::int64_t noticedMs = millisecondsSince(killed);
    EXPECT_FALSE(session.status().recording);
    EXPECT_FALSE(session.status().playing);
    EXPECT_TRUE(host.deviceLost());
    EXPECT_FALSE(host.running());

    // The saved project, read back from disk, holds the take at its length.
    const Project saved = loadProjectFile(session.projectPath());
    const Track& track = saved.tracks.at(static_cast<std::size_t>(target));
    ASSERT_EQ(track.clips.size(), 1u) << session.status().message;
    const double keptSec = track.clips[0].lengthSec;
    EXPECT_GE(keptSec, recordedSec - 0.1) << "recorded " << recordedSec << " s";
    EXPECT_LE(keptSec, recordedSec + 0.5) << "recorded " << recordedSec << " s";
    EXPECT_NE(session.status().message.find("(" + fixedText(keptSec, 1) + " s)."), std::string::npos)
        << session.status().message;
    EXPECT_TRUE(std::filesystem::exists(session.sessionDir() / "audio" / (track.clips[0].assetId + ".wav")));

    const auto closing = std::chrono::steady_clock::now();
    host.stop();
    const std::int64_t closeMs = millisecondsSince(closing);
    EXPECT_LE(closeMs, 2200) << "closing waited for the lost device";
    std::cout << "[ measured ] killed 2 s into a take: noticed and take kept after " << noticedMs
              << " ms, close took " << closeMs << " ms; status: " << session.status().message << "\n";
}

// Closing right after the server died, before the watchdog has noticed:
// the close gives up on the device after 2 s instead of waiting for ever.
TEST_F(AudioDeviceLost, ClosingRightAfterTheServerDiedReturnsWithinTwoSeconds) {
    AudioHost host;
    std::string err;
    ASSERT_TRUE(host.start(session, err)) << err;
    ASSERT_TRUE(session.startPlayback());
    ASSERT_TRUE(waitForPlayhead(session, 4800)) << "the device did not play";
    ASSERT_TRUE(killServer(SIGKILL));
    const auto closing = std::chrono::steady_clock::now();
    host.stop();
    const std::int64_t closeMs = millisecondsSince(closing);
    EXPECT_LE(closeMs, 2200) << "closing waited for the lost device";
    EXPECT_FALSE(host.running());
    std::cout << "[ measured ] close right after the kill took " << closeMs << " ms\n";
}

// A server that shuts down (SIGTERM) while the song plays and nothing is
// recorded: the line says that the device stopped and nothing about a take,
// the transport stops, and closing does not wait for the device.
TEST_F(AudioDeviceLost, AServerThatShutsDownWhilePlayingIsReported) {
    AudioHost host;
    host.startInBackground(session);
    ASSERT_TRUE(session.startPlayback());
    ASSERT_TRUE(waitForPlayhead(session, 4800)) << "the device did not play";
    const std::size_t assets = session.project().assets.size();

    ASSERT_TRUE(killServer(SIGTERM));
    EXPECT_TRUE(waitForMessage(session, "The audio device stopped.", 5000ms)) << "status: " << session.status().message;
    EXPECT_EQ(session.status().message.find("take"), std::string::npos) << session.status().message;
    EXPECT_FALSE(session.status().playing);
    EXPECT_TRUE(host.deviceLost());
    EXPECT_EQ(session.project().assets.size(), assets) << "no take appeared from nowhere";
    const auto closing = std::chrono::steady_clock::now();
    host.stop();
    EXPECT_LE(millisecondsSince(closing), 2200) << "closing waited for the lost device";
}

// The lost server's dummy capture port hears nothing of the output: the
// calibration says so and changes nothing.
TEST_F(AudioDeviceLost, CalibratingWithNothingHeardChangesNothing) {
    ::setenv("XDG_CONFIG_HOME", (root.path() / "config").c_str(), 1);
    AudioHost host;
    std::string err;
    ASSERT_TRUE(host.start(session, err)) << err;
    ASSERT_TRUE(host.duplex());
    const std::int64_t before = session.roundTripLatencyFrames();
    std::string message;
    EXPECT_FALSE(host.calibrate(session, message));
    EXPECT_EQ(message, "No signal heard: connect the output to the input and calibrate again. Nothing changed.");
    EXPECT_EQ(session.roundTripLatencyFrames(), before);
    EXPECT_FALSE(std::filesystem::exists(latencySettingsPath())) << "nothing stored";
    host.stop();
}

} // namespace
} // namespace oxa
