// The audio host without a sound card: the callback's de-interleave and
// interleave paths, the block size told to the session, one whole callback
// through a live session, and start-up with no device at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/audio_host.h"
#include "app_test_support.h"
#include "session/live_session.h"
#include "session/session.h"

namespace oxa {
namespace {

TEST(AudioCallback, DeinterleavesTheFirstTwoInputChannels) {
    struct Case {
        const char* name;
        int channels;
        std::vector<float> input; // 3 frames, interleaved
        std::vector<float> left, right;
    };
    const std::vector<Case> cases = {
        {"mono goes to both sides", 1, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {"stereo", 2, {1, -1, 2, -2, 3, -3}, {1, 2, 3}, {-1, -2, -3}},
        {"a third channel is ignored", 3, {1, -1, 9, 2, -2, 9, 3, -3, 9}, {1, 2, 3}, {-1, -2, -3}},
        {"no input channels: silence", 0, {5, 5, 5}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<float> left(3, 7.0f), right(3, 7.0f);
        deinterleaveInput(c.input.data(), c.channels, 3, left.data(), right.data());
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(right, c.right) << c.name;
    }
    std::vector<float> left(3, 7.0f), right(3, 7.0f);
    deinterleaveInput(nullptr, 1, 3, left.data(), right.data());
    EXPECT_EQ(left, std::vector<float>(3, 0.0f)) << "no input buffer: silence";
    EXPECT_EQ(right, std::vector<float>(3, 0.0f)) << "no input buffer: silence";
}

TEST(AudioCallback, InterleavesLeftAndRightAndSilencesTheRest) {
    const std::vector<float> left = {1, 2, 3}, right = {-1, -2, -4};
    struct Case {
        const char* name;
        int channels;
        int frames;             // processed frames
        unsigned long device;   // frames the device asked for
        std::vector<float> out; // expected, interleaved
    };
    const std::vector<Case> cases = {
        {"stereo", 2, 3, 3, {1, -1, 2, -2, 3, -4}},
        {"stereo, device asked for more", 2, 2, 4, {1, -1, 2, -2, 0, 0, 0, 0}},
        {"mono gets the mean", 1, 3, 4, {0, 0, -0.5f, 0}},
        {"four channels: left and right in the first two of each frame", 4, 2, 2, {1, -1, 0, 0, 2, -2, 0, 0}},
        {"nothing processed", 2, 0, 2, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<float> out(c.out.size(), 7.0f);
        interleaveOutput(left.data(), right.data(), c.frames, c.device, c.channels, out.data());
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(AudioCallback, BlockToldToTheSession) {
    const int cases[][2] = {{16, 128}, {31, 128}, {32, 32}, {128, 128}, {480, 480}, {0, 128}};
    for (const auto& c : cases) EXPECT_EQ(reportedBlockFrames(c[0]), c[1]) << "period " << c[0];
}

TEST(AudioCallback, WithoutASessionTheOutputIsSilent) {
    CallbackContext context; // no session
    std::vector<float> input(256, 0.5f), output(512, 7.0f);
    runAudioCallback(context, input.data(), output.data(), 256);
    EXPECT_EQ(output, std::vector<float>(512, 0.0f));
}

// One whole callback through a live session playing the demo bed: the left
// input channel reaches the input meter, the bed is heard in the first 8192
// frames of a long callback, and the frames after those are silent.
TEST(AudioCallback, LongCallbackThroughALiveSession) {
    test::TempRoot root;
    Session session;
    std::string err;
    ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    session.setDeviceBlock(48000, 128);
    ASSERT_TRUE(session.startPlayback());
    // Half a second into the bed, where it is playing at full level.
    session.seekSeconds(0.5);

    struct Case {
        const char* name;
        int inputChannels;
        float left, right; // constant input per channel
        float inputPeak;   // what the session's meter reads
    };
    const Case cases[] = {
        {"mono input", 1, -0.25f, 0.0f, 0.25f},
        {"stereo input: only the left channel is metered", 2, 0.125f, -0.5f, 0.125f},
        {"playback only", 0, 0.5f, 0.5f, 0.0f},
    };
    constexpr unsigned long kFrames = 10000;
    for (const Case& c : cases) {
        CallbackContext context;
        context.session = &session;
        context.inputChannels = c.inputChannels;
        std::vector<float> input(kFrames * 2);
        for (unsigned long i = 0; i < kFrames; ++i) {
            if (c.inputChannels == 1) input[i] = c.left;
            else {
                input[2 * i] = c.left;
                input[2 * i + 1] = c.right;
            }
        }
        std::vector<float> output(kFrames * 2, 7.0f);
        runAudioCallback(context, input.data(), output.data(), kFrames);

        EXPECT_FLOAT_EQ(session.inputPeak.load(), c.inputPeak) << c.name;
        float heard = 0.0f;
        for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(kMaxCallbackFrames); ++i)
            heard = std::max(heard, std::fabs(output[i]));
        EXPECT_GT(heard, 0.05f) << c.name << ": the bed should be heard";
        for (std::size_t i = 2 * static_cast<std::size_t>(kMaxCallbackFrames); i < output.size(); ++i)
            ASSERT_EQ(output[i], 0.0f) << c.name << ": sample " << i << " after 8192 frames";
    }
}

// With no sound card and no JACK server, start fails with "No audio device"
// and the session is not told any device rate or block.
TEST(AudioHostStart, NoDeviceAtAll) {
    test::TempRoot root;
    test::hideAudioDevices(root.path());
    Session session;
    std::string err;
    ASSERT_TRUE(startLiveSession(session, root.path(), err)) << err;
    const int blockBefore = session.deviceBlock();

    AudioHost host;
    EXPECT_FALSE(host.start(session, err));
    EXPECT_EQ(err, "No audio device");
    EXPECT_FALSE(host.running());
    EXPECT_EQ(session.deviceBlock(), blockBefore);

    // A start on the start-up thread ends the same way; stop waits for it.
    host.startInBackground(session);
    host.stop();
    EXPECT_FALSE(host.running());
}

} // namespace
} // namespace oxa
