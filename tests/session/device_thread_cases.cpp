// The session driven by a device thread while the test thread edits, seeks,
// records, imports and exports. Its own executable: it replaces the global
// allocation functions to prove that the device thread neither allocates
// nor frees (no last reference to decoded audio is dropped there), and it is
// labelled "tsan" so that `make test-tsan` runs it under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>

#include "session/session.h"
#include "session_test_support.h"
#include "support/allocation_counter.h"


namespace oxa {
namespace {

using test::TempDir;
using test::demoSession;

// The device thread counts its own heap traffic inside processAudio only.
class CountingDevice {
public:
    explicit CountingDevice(Session& session) : session_(session), thread_([this] { run(); }) {}
    ~CountingDevice() { stop(); }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    void waitBlocks(long count) const {
        const long target = blocks_.load() + count;
        EXPECT_TRUE(test::waitUntil([&] { return blocks_.load() >= target; })) << "the device thread stopped";
    }

private:
    void run() {
        std::vector<float> in(128, 0.2f), outL(128), outR(128);
        while (running_) {
            {
                test::CountAllocations counting;
                session_.processAudio(128, in.data(), in.data(), outL.data(), outR.data());
            }
            ++blocks_;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    Session& session_;
    std::atomic<bool> running_{true};
    std::atomic<long> blocks_{0};
    std::thread thread_;
};

TEST(SessionDeviceThread, ProcessAudioNeitherAllocatesNorFreesWhileEverythingChanges) {
    TempDir root;
    auto session = demoSession(root);
    const auto backing = root.path() / "backing.wav";
    writeWavFloat32(backing, test::sineBuffer(44100, 2, 44100, 330));
    std::string err;
    test::gAllocationCounts.reset();
    CountingDevice device(*session);
    ASSERT_TRUE(session->startPlayback());
    for (int round = 0; round < 3; ++round) {
        device.waitBlocks(10);
        ASSERT_TRUE(session->importKaraoke(backing, err)) << err; // replaces the decoded bed
        session->selectClip(0, session->project().tracks[0].clips[0].id);
        session->seekSeconds(0.5);
        session->splitAtPlayhead();
        session->moveSelectedClip(0.25);
        session->applyPreset(1, "hall");
        ASSERT_TRUE(session->startRecording(err)) << err;
        device.waitBlocks(60);
        ASSERT_TRUE(session->stopRecording(err)) << err;
        session->addVocalTrack();
        session->selectClip(0, session->project().tracks[0].clips[0].id);
        session->deleteSelectedClip();
        session->exportMaster(root.path() / "mix.wav", err);
    }
    device.waitBlocks(10);
    device.stop();
    EXPECT_EQ(test::gAllocationCounts.allocations.load(), 0);
    EXPECT_EQ(test::gAllocationCounts.frees.load(), 0);
}

// A device thread runs 128-frame blocks while this thread edits, seeks,
// records and exports: every block is finite, the transport ends where the
// operations put it, and the take lands in the project.
TEST(SessionDeviceThread, EditsSeeksRecordingAndExportWhileTheDeviceRuns) {
    TempDir root;
    auto session = demoSession(root);
    std::string err;
    test::DeviceThread device(*session, 128, 300, 0.2f);
    ASSERT_TRUE(session->startPlayback());
    device.waitBlocks(20);
    for (int round = 0; round < 5; ++round) {
        session->seekSeconds(1.0 + round);
        device.waitBlocks(5);
        session->selectClip(0, session->project().tracks[0].clips[0].id);
        EXPECT_TRUE(session->splitAtPlayhead() || round > 0);
        session->setTrackVolume(0, -1.0f * round);
        session->addVocalTrack();
        device.waitBlocks(5);
    }
    ASSERT_TRUE(session->startRecording(err)) << err;
    device.waitBlocks(400); // about a second of input at 48 kHz
    const MeterSnapshot exported = session->exportMaster(root.path() / "mix.wav", err);
    EXPECT_GT(exported.frames, 0) << err;
    device.waitBlocks(100);
    ASSERT_TRUE(session->stopRecording(err)) << err;
    device.waitBlocks(10);
    session->stopPlayback();
    device.stop();

    EXPECT_FALSE(device.sawNonFinite());
    EXPECT_EQ(session->statusText(), "Stopped");
    EXPECT_EQ(session->project().tracks.size(), 8u);
    const Track target = session->project().tracks.back(); // the newest vocal track is the armed one
    ASSERT_EQ(target.clips.size(), 1u);
    EXPECT_GT(target.clips[0].lengthSec, 0.5);
    EXPECT_EQ(session->playheadFrames(), 0);
}

} // namespace
} // namespace oxa
