// The whole audio-thread path under RealtimeSanitizer (label "rtsan"): a
// device thread runs the host's callback body (de-interleave,
// Session::processAudio, the mixer with every effect unit, interleave) block
// after block while this thread plays, records, seeks, edits, saves,
// exports, runs an assistant and reads the published scenes, as the window
// and its background tasks would. runAudioCallback is marked non-blocking
// and nothing on its path turns the sanitizer off (no ScopedDisabler), so in
// `make test-rtsan` anything it reaches that allocates, frees, locks, waits
// or touches a file ends the process with exit code 43 — a lock the
// controller holds, an engine it replaces, a scene it publishes included.
// The canary test below shows that the check is live in this build. In
// other builds the path runs as a plain stress test of the same sequence.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/audio_host.h"
#include "app_test_support.h"
#include "audio/wav_file.h"
#include "base/nonblocking.h"
#include "session/live_session.h"
#include "session/session.h"
#include "support/every_unit.h"

namespace oxa {
namespace {

using test::everyUnit;

// The device: 128-frame callbacks with a mono microphone input, paced a
// little so that the take writer keeps up.
class CallbackThread {
public:
    explicit CallbackThread(Session& session) {
        context_.session = &session;
        context_.inputChannels = 1;
        context_.outputChannels = 2;
        thread_ = std::thread([this] { run(); });
    }
    ~CallbackThread() { stop(); }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    long blocks() const { return blocks_.load(); }
    long audibleBlocks() const { return audible_.load(); }
    bool sawNonFinite() const { return nonFinite_.load(); }
    void waitBlocks(long count) const {
        const long target = blocks_.load() + count;
        while (running_ && blocks_.load() < target) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

private:
    void run() {
        std::vector<float> input(kFrames), output(2 * kFrames);
        long frame = 0;
        while (running_) {
            for (std::size_t i = 0; i < kFrames; ++i, ++frame)
                input[i] = 0.3f * static_cast<float>(std::sin(0.0575 * static_cast<double>(frame)));
            runAudioCallback(context_, input.data(), output.data(), kFrames);
            bool audible = false;
            for (float v : output) {
                if (!std::isfinite(v)) nonFinite_ = true;
                if (v != 0.0f) audible = true;
            }
            if (audible) ++audible_;
            ++blocks_;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    static constexpr std::size_t kFrames = 128;
    CallbackContext context_;
    std::atomic<bool> running_{true};
    std::atomic<long> blocks_{0}, audible_{0};
    std::atomic<bool> nonFinite_{false};
    std::thread thread_;
};

TEST(AudioPathRtsan, PlaybackMonitoringRecordingAndEditsWithEveryEffectUnit) {
    test::TempRoot root;
    Session session;
    std::string err;
    ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    session.setDeviceBlock(48000, 128);
    session.addVocalTrack();
    const std::size_t tracks = session.project().tracks.size();
    for (std::size_t t = 0; t < tracks; ++t) session.setTrackFx(t, everyUnit());
    MasterSettings master;
    master.lowShelfDb = 1.0f;
    master.makeupDb = 2.0f;
    master.stereoWidth = 0.4f;
    session.setMaster(master);

    CallbackThread device(session);
    const auto between = [&device](long blocks) { device.waitBlocks(blocks); };

    ASSERT_TRUE(session.startPlayback());
    between(200);
    session.seekSeconds(2.0);
    between(50);
    ASSERT_TRUE(session.startRecording(err)) << err; // monitoring through the armed track
    between(400);
    session.setTrackVolume(0, -4.0f);
    between(20);
    session.setTrackPan(1, 0.4f);
    between(20);
    session.toggleSolo(1);
    between(20);
    session.toggleSolo(1);
    between(20);
    session.applyPreset(2, "hall");
    between(20);
    session.setTrackFx(2, everyUnit());
    between(20);
    session.seekSeconds(6.0); // seek while recording
    between(300);
    ASSERT_TRUE(session.stopRecording(err)) << err; // the take is kept: a graph rebuild
    between(100);

    const std::size_t takeTrack = session.selectedTrack();
    const std::string takeClip = session.selectedClipId();
    ASSERT_FALSE(takeClip.empty()) << "the kept take should be selected";
    session.selectClip(takeTrack, takeClip);
    session.seekSeconds(2.5);
    between(10);
    EXPECT_TRUE(session.splitAtPlayhead());
    between(50);
    EXPECT_TRUE(session.moveSelectedClip(3.0));
    between(50);
    EXPECT_TRUE(session.trimSelectedClip(0.05, 0.5));
    between(50);
    session.toggleMute(0);
    between(20);
    session.toggleMute(0);
    between(20);
    EXPECT_TRUE(session.deleteSelectedClip());
    between(50);
    session.addVocalTrack();
    between(50);

    ASSERT_TRUE(session.startRecording(err)) << err;
    between(300);
    session.stopPlayback(); // finishes the take (in the background), rewinds
    between(50);
    ASSERT_TRUE(session.waitForTask(err)) << err;

    // The controller's long work beside the running device: a save, an
    // export and an assistant, each building and publishing engines and
    // scenes, while this thread keeps reading what the window paints.
    const auto readScenes = [&session] {
        const std::shared_ptr<const SessionScene> scene = session.scene();
        const SessionStatus status = session.status();
        std::size_t clips = 0;
        for (const Track& track : scene->project->tracks) clips += track.clips.size();
        return clips + scene->peaks->size() + (status.playing ? 1u : 0u);
    };
    ASSERT_TRUE(session.startPlayback());
    ASSERT_TRUE(session.save(err)) << err;
    between(20);
    const std::filesystem::path mix = root.path() / "mix.wav";
    ASSERT_TRUE(session.beginExportMaster(mix, err)) << err;
    std::size_t read = 0;
    do {
        read += readScenes();
        session.setTrackVolume(0, -3.0f); // a setting for the running engine meanwhile
        between(5);
    } while (session.taskRunning());
    ASSERT_TRUE(session.waitForTask(err)) << err;
    EXPECT_GT(readWav(mix).frames, 0);
    between(50);
    ASSERT_TRUE(session.beginAutoMix(err)) << err;
    do {
        read += readScenes();
        between(5);
    } while (session.taskRunning());
    ASSERT_TRUE(session.waitForTask(err)) << err;
    EXPECT_GT(read, 0u);
    session.addVocalTrack(); // an edit after the assistant: a new engine again
    between(50);
    session.seekSeconds(1.0);
    between(100);
    session.stopPlayback();
    between(20);
    device.stop();

    EXPECT_GE(device.blocks(), 5 * 48000 / 128) << "several seconds of audio";
    EXPECT_GT(device.audibleBlocks(), 1000);
    EXPECT_FALSE(device.sawNonFinite());
}

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
// The check is live: a non-blocking function that takes a lock, as the
// audio thread once did, ends the process with RealtimeSanitizer's code.
void lockOnTheAudioThread(std::mutex& m) noexcept OXA_NONBLOCKING {
    std::lock_guard lock(m);
}

TEST(AudioPathRtsanDeathTest, ALockOnTheAudioThreadIsCaught) {
    std::mutex m;
    EXPECT_EXIT(lockOnTheAudioThread(m), ::testing::ExitedWithCode(43), "RealtimeSanitizer");
}
#endif
#endif

} // namespace
} // namespace oxa
