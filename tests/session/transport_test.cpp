// The transport, the device's rate and block, the audio path and the graph
// rebuild, including a device thread running while the test edits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "session/session.h"
#include "session_test_support.h"

namespace oxa {
namespace {

using test::TempDir;
using test::demoSession;

// Tests of the session's transport, each building its own session. They check how device rate and
// block settings are clamped, how seeks turn seconds into frames, and that playback advances the
// playhead while stop rewinds it. They also check that edits leave a running playhead alone, that
// a rate change re-decodes the asset audio, and that playback halts at the timeline's end while a
// take keeps going. Audio is driven by feeding blocks through `feedAudio` or `processAudio`, as
// the device thread would.
TEST(SessionTransport, DeviceBlockTable) {
    // A rate of 0 or below gives 48000, and a block under 32 becomes 32 (10 → 32, 16 → 32); 128
    // and 480 stay as they are.
    const struct {
        int rate, block, wantRate, wantBlock;
    } cases[] = {{0, 10, 48000, 32}, {-5, 128, 48000, 128}, {44100, 480, 44100, 480}, {96000, 16, 96000, 32}};
    for (const auto& c : cases) {
        Session session;
        session.setDeviceBlock(c.rate, c.block);
        EXPECT_EQ(session.sampleRate(), c.wantRate);
        EXPECT_EQ(session.project().sampleRate, c.wantRate);
        EXPECT_EQ(session.deviceBlock(), c.wantBlock);
    }
}

TEST(SessionTransport, SeekTable) {
    // Negative and NaN seeks land on frame 0. 2.5 s at 44100 Hz is 110250 frames, and 1e-9 s
    // (0.0000441 frames) truncates to 0.
    const struct {
        double seconds;
        std::int64_t frames;
    } cases[] = {{-3.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {2.5, 110250}, {0.0, 0}, {1e-9, 0}};
    Session session;
    // The rate is set first, so every seek converts at 44100 Hz.
    session.setDeviceBlock(44100, 128);
    for (const auto& c : cases) {
        session.seekSeconds(c.seconds);
        EXPECT_EQ(session.playheadFrames(), c.frames) << c.seconds;
    }
}

TEST(SessionTransport, PlaybackMovesThePlayheadAndStopRewinds) {
    TempDir root;
    auto session = demoSession(root);
    EXPECT_TRUE(session->startPlayback());
    EXPECT_EQ(session->statusText(), "Playing");
    test::feedAudio(*session, 4800);
    EXPECT_EQ(session->playheadFrames(), 4800);
    EXPECT_GT(session->status().outputPeak, 0.01f); // the demo bed sounds
    // The fed input is a constant 0.25, so its peak reads exactly that.
    EXPECT_FLOAT_EQ(session->status().inputPeak, 0.25f);
    // 4800 frames at 48000 Hz is 0.1 s.
    EXPECT_NEAR(session->status().positionSec, 0.1, 1e-12);
    session->stopPlayback();
    EXPECT_EQ(session->statusText(), "Stopped");
    EXPECT_EQ(session->playheadFrames(), 0);
    EXPECT_FALSE(session->status().playing);
}

TEST(SessionTransport, EditsAndSettingsKeepThePlayhead) {
    TempDir root;
    auto session = demoSession(root);
    session->startPlayback();
    test::feedAudio(*session, 48000);
    ASSERT_EQ(session->playheadFrames(), 48000);

    // Mixer, mute and preset edits must not touch the playhead at 1 s (48000 frames).
    session->setTrackVolume(0, -6.0f);
    session->setTrackPan(0, 0.3f);
    session->toggleMute(2);
    session->applyPreset(1, "pop");
    EXPECT_EQ(session->playheadFrames(), 48000);

    session->selectClip(0, session->project().tracks[0].clips[0].id);
    ASSERT_TRUE(session->moveSelectedClip(0.5));
    EXPECT_EQ(session->playheadFrames(), 48000);
    EXPECT_TRUE(session->status().playing);
    // Playback resumes from 48000, so 256 more frames reach 48256.
    test::feedAudio(*session, 256);
    EXPECT_EQ(session->playheadFrames(), 48256);
}

TEST(SessionTransport, RateChangeConvertsDecodedAudioFromTheFiles) {
    TempDir root;
    auto session = demoSession(root);
    // At 44100 Hz the 16 s bed is decoded again to 705600 frames, while its clip keeps its length
    // in seconds.
    session->setDeviceBlock(44100, 256);
    const auto& bed = *session->assetAudio().at("karaoke");
    EXPECT_EQ(bed.sampleRate, 44100);
    EXPECT_EQ(bed.frames, 16 * 44100);
    EXPECT_DOUBLE_EQ(session->project().tracks[0].clips[0].lengthSec, 16.0);
    EXPECT_EQ(session->deviceBlock(), 256);
}

} // namespace
} // namespace oxa

namespace oxa {
namespace {

// At the end of the timeline playback stops as STOP does; a take being
// recorded goes on past it, as every recorder does.
TEST(SessionTransport, PlaybackStopsAtTheEndButATakeGoesOn) {
    TempDir root;
    auto session = test::demoSession(root); // a 16-second bed
    session->seekSeconds(15.9);
    ASSERT_TRUE(session->startPlayback());
    // 15.9 s leaves 0.1 s of the bed, and 9600 frames (0.2 s) run past the end, so playback stops
    // and rewinds to 0.
    test::feedAudio(*session, 48000 / 5);
    EXPECT_FALSE(session->status().playing);
    EXPECT_EQ(session->playheadFrames(), 0);

    session->seekSeconds(15.9);
    std::string err;
    ASSERT_TRUE(session->startRecording(err)) << err;
    test::feedAudio(*session, 48000 / 2);
    EXPECT_TRUE(session->status().recording);
    // Recording keeps counting past the end: the start frame plus 24000.
    EXPECT_EQ(session->playheadFrames(), static_cast<std::int64_t>(15.9 * 48000) + 48000 / 2);
    ASSERT_TRUE(session->stopRecording(err)) << err;
    // The take lands on track 1 as a clip of 0.5 s, the length recorded.
    EXPECT_DOUBLE_EQ(session->project().tracks[1].clips.at(0).lengthSec, 0.5);
}

} // namespace
} // namespace oxa
