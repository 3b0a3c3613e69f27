// The audio thread is never kept out: a device thread calls processAudio at
// real-time pace while the test thread does everything the window can do, as
// fast as it can. Every input frame reaches the take and no output block goes
// silent. Its own executable, labelled "tsan" so that `make test-tsan` runs it
// under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/wav_file.h"
#include "session/session.h"
#include "random_commands.h"
#include "session_test_support.h"

namespace oxa {
namespace {

using test::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kBlock = 128;
constexpr int kRate = 48000;
// Every input frame is unique: frame i of the device carries (i + 1) / 2^20,
// exact in a float for the first 2^24 frames.
constexpr float kStep = 1.0f / 1048576.0f;

// A device at real-time pace: one 128-frame block every 2.67 ms, its input a
// ramp of unique samples. Counts output blocks that came out all zero.
class PacedDevice {
public:
    explicit PacedDevice(Session& session) : session_(session), thread_([this] { run(); }) {}
    ~PacedDevice() { stop(); }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    long blocks() const { return blocks_.load(); }
    long silentBlocks() const { return silent_.load(); }
    void waitBlocks(long count) const {
        const long target = blocks_.load() + count;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (blocks_.load() < target && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Counting silent blocks only makes sense while the backing plays.
    void countSilence(bool on) { counting_ = on; }

private:
    void run() {
        std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
        std::uint64_t frame = 0;
        auto next = Clock::now();
        const auto period = std::chrono::nanoseconds(1'000'000'000LL * kBlock / kRate);
        while (running_) {
            for (int i = 0; i < kBlock; ++i) in[static_cast<std::size_t>(i)] = static_cast<float>(++frame) * kStep;
            session_.processAudio(kBlock, in.data(), nullptr, outL.data(), outR.data());
            bool silent = true;
            for (int i = 0; i < kBlock; ++i)
                if (outL[static_cast<std::size_t>(i)] != 0.0f || outR[static_cast<std::size_t>(i)] != 0.0f) silent = false;
            // A sanitizer build may take longer than the backing lasts: once
            // playback has ended, silence is what it should be.
            if (silent && counting_ && session_.status().playing) ++silent_;
            ++blocks_;
            next += period;
            std::this_thread::sleep_until(next);
        }
    }
    Session& session_;
    std::atomic<bool> running_{true};
    std::atomic<bool> counting_{false};
    std::atomic<long> blocks_{0}, silent_{0};
    std::thread thread_;
};

// The demo bed twice (32 s), so that the backing plays on while the test
// works at normal speed; the device counts silence only while the transport
// plays, so a slower sanitizer build that outlasts it still holds, and the
// assistants' renders stay short there.
void lengthenBacking(Session& session) {
    session.editProject([](Project& project, AssetTable&) {
        const Clip bed = project.tracks[0].clips.at(0);
        for (int k = 1; k * bed.lengthSec < 30.0; ++k) {
            Clip copy = bed;
            copy.id = makeId("clip");
            copy.timelineStartSec = k * bed.lengthSec;
            project.tracks[0].clips.push_back(copy);
        }
    });
}

// The take holds an unbroken run of the device's input: each sample one step
// above the one before.
void expectUnbrokenRamp(const AudioBuffer& take) {
    ASSERT_GT(take.frames, 0);
    std::int64_t holes = 0;
    for (int i = 1; i < take.frames; ++i) {
        const float step = take.samples[static_cast<std::size_t>(i)] - take.samples[static_cast<std::size_t>(i - 1)];
        if (step != kStep) ++holes;
    }
    EXPECT_EQ(holes, 0) << "the take has holes";
}

// Everything the window does, as fast as it can, for `seconds` (a take running).
void workDuringATake(Session& session, const TempDir& root, double seconds) {
    std::string err;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int round = 0;
    while (Clock::now() < end) {
        ++round;
        EXPECT_TRUE(session.save(err)) << err;
        if (round % 4 == 1) {
            const MeterSnapshot exported = session.exportMaster(root.path() / "mix.wav", err);
            EXPECT_GT(exported.frames, 0) << err;
        }
        // Work that changes the project waits for the take.
        std::string refused;
        EXPECT_FALSE(session.autoMaster(refused));
        EXPECT_EQ(refused, "Stop recording first");
        session.setTrackVolume(2, -1.0f * static_cast<float>(round % 12));
        session.applyPreset(2, round % 2 ? "pop" : "hall");
        session.addVocalTrack();
        session.setSelectedTrack(session.project().tracks.size() - 1);
        session.toggleSolo(2);
        session.toggleSolo(2);
        const auto scene = session.scene();
        EXPECT_FALSE(scene->project->tracks.empty());
        (void)session.status();
    }
}

TEST(RealTimeSession, EveryInputFrameReachesTheTakeWhileTheWindowWorks) {
    TempDir root;
    Session session;
    std::string err;
    ASSERT_TRUE(session.createNew(root.path() / "s", "Realtime", err)) << err;
    lengthenBacking(session);
    ASSERT_TRUE(session.startPlayback());
    PacedDevice device(session);
    device.waitBlocks(8);
    device.countSilence(true);

    ASSERT_TRUE(session.startRecording(err)) << err;
    const long blocksAtRec = device.blocks();
    workDuringATake(session, root, 3.0);
    const long blocksAtStop = device.blocks();
    ASSERT_TRUE(session.stopRecording(err)) << err;
    EXPECT_EQ(session.statusText(), "Take saved (dry). Effects stay live on the track.");

    // Then the assistants, while the backing plays on.
    for (auto run : {&Session::autoMix, &Session::autoMaster, &Session::autoTempo, &Session::autoTune})
        EXPECT_TRUE((session.*run)(err)) << err;
    device.waitBlocks(4);
    device.countSilence(false);
    device.stop();
    EXPECT_EQ(device.silentBlocks(), 0) << "of " << device.blocks() << " blocks";

    // Auto Tune re-pointed the clip at its render; the dry take stays registered.
    std::string takeId;
    for (const AssetRef& asset : session.project().assets)
        if (asset.role == "take") takeId = asset.id;
    ASSERT_FALSE(takeId.empty());
    const AudioBuffer take = readWav(root.path() / "s" / "audio" / (takeId + ".wav"));
    expectUnbrokenRamp(take);
    // Every block from REC to STOP is there (give or take the blocks in flight
    // while the two calls ran).
    EXPECT_GE(take.frames, (blocksAtStop - blocksAtRec - 2) * kBlock);
    EXPECT_LE(take.frames, (blocksAtStop - blocksAtRec + 2) * kBlock);
}

TEST(RealTimeSession, ABigProjectReadThirtyTimesASecondDropsNoBlock) {
    TempDir root;
    Session session;
    std::string err;
    ASSERT_TRUE(session.createNew(root.path() / "s", "Big", err)) << err;
    lengthenBacking(session);
    session.editProject([](Project& project, AssetTable&) {
        while (project.tracks.size() < 8) {
            Track track = project.tracks.back();
            track.id = makeId("trk");
            track.clips.clear();
            project.tracks.push_back(track);
        }
        for (std::size_t t = 1; t < 8; ++t) {
            for (int c = 0; c < 1000; ++c) {
                Clip clip;
                clip.id = makeId("clip");
                clip.assetId = "karaoke";
                clip.timelineStartSec = 0.015 * c;
                clip.sourceOffsetSec = 0.015 * c;
                clip.lengthSec = 0.015;
                project.tracks[t].clips.push_back(clip);
            }
        }
    });
    ASSERT_TRUE(session.startPlayback());
    PacedDevice device(session);
    device.waitBlocks(8);
    device.countSilence(true);
    const auto end = Clock::now() + std::chrono::seconds(2);
    long scenes = 0;
    while (Clock::now() < end) {
        const auto scene = session.scene();
        EXPECT_EQ(scene->project->tracks.size(), 8u);
        (void)session.status();
        ++scenes;
        if (scenes % 10 == 0) session.setTrackVolume(3, -0.1f * static_cast<float>(scenes % 60));
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    device.countSilence(false);
    device.stop();
    EXPECT_EQ(device.silentBlocks(), 0) << "of " << device.blocks() << " blocks";
}

// Undo and redo while the backing plays and the saves as you go run: random
// commands (takes among them) and undo and redo at random points, then all
// the way back to the start and forward to the end.
TEST(RealTimeSession, UndoAndRedoWhileTheAudioThreadPlays) {
    TempDir root;
    Session session;
    std::string err;
    ASSERT_TRUE(session.createNew(root.path() / "s", "Realtime undo", err)) << err;
    const Project start = session.project();
    ASSERT_TRUE(session.startPlayback());
    PacedDevice device(session);
    device.waitBlocks(8);
    std::mt19937 random(4242);
    for (int i = 0; i < 1500; ++i) {
        test::randomCommand(session, random, [&] { device.waitBlocks(40); });
        if (random() % 4 == 0) session.undo(err);
    }
    while (session.redo(err)) {}
    const Project end = session.project();
    while (session.undo(err)) {}
    EXPECT_EQ(session.project(), start);
    while (session.redo(err)) {}
    EXPECT_EQ(session.project(), end);
    device.waitBlocks(4);
    device.stop();
}

} // namespace
} // namespace oxa
