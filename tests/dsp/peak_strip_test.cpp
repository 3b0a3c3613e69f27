/*
 * Checks PeakStrip::build, which reduces a buffer to a fixed number of slices, each holding the
 * minimum and maximum of the frames that fall in it, together with the buffer's frame count and
 * sample rate. The cases cover alternating samples, averaging the first two channels, more slices
 * than frames, and empty input, input holding fewer samples than its frame count claims, and input
 * containing NaN.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/peak_strip.h"

namespace oxa {
namespace {

// Samples are interleaved frame by frame. A plain function pointer is taken, so only captureless
// lambdas can supply the values.
AudioBuffer makeBuffer(int channels, int frames, float (*value)(int frame, int channel)) {
    AudioBuffer b;
    b.channels = channels;
    b.frames = frames;
    b.sampleRate = 44100;
    b.samples.resize(static_cast<std::size_t>(frames * channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) b.samples[static_cast<std::size_t>(f * channels + c)] = value(f, c);
    return b;
}

TEST(PeakStrip, AlternatingMonoSamplesGiveTheirExtremesInEverySlice) {
    const AudioBuffer b = makeBuffer(1, 4096, [](int f, int) { return f % 2 ? -0.25f : 0.5f; });
    // 4096 frames over 2048 slices puts two frames in each slice, one of each value.
    const PeakStrip s = PeakStrip::build(b, 2048);
    ASSERT_EQ(s.mins.size(), 2048u);
    ASSERT_EQ(s.maxs.size(), 2048u);
    EXPECT_EQ(s.frames, 4096);
    EXPECT_EQ(s.sampleRate, 44100);
    for (std::size_t i = 0; i < 2048; ++i) {
        ASSERT_EQ(s.mins[i], -0.25f) << "slice " << i;
        ASSERT_EQ(s.maxs[i], 0.5f) << "slice " << i;
    }
}

TEST(PeakStrip, StereoIsSummarisedAsTheMeanOfTheFirstTwoChannels) {
    // A left channel of +1 and a right channel of −1 average to 0 in every frame.
    const AudioBuffer cancelling = makeBuffer(2, 3000, [](int, int c) { return c ? -1.0f : 1.0f; });
    for (float v : PeakStrip::build(cancelling, 2048).maxs) ASSERT_EQ(v, 0.0f);
    // A third channel is ignored.
    const AudioBuffer three = makeBuffer(3, 100, [](int, int c) { return c == 2 ? 1.0f : 0.25f; });
    // The first two channels are 0.25 each, so their mean is 0.25, and the 1.0 in the third
    // channel never shows.
    const PeakStrip s = PeakStrip::build(three, 10);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(s.maxs[i], 0.25f);
    // Only positive samples: the minima stay at 0.
    for (float v : s.mins) EXPECT_EQ(v, 0.0f);
}

TEST(PeakStrip, FewerFramesThanSlicesTileWithoutOverlap) {
    // A staircase: frame f holds (f + 1) / 1000, so each frame's slice is visible.
    const AudioBuffer b = makeBuffer(1, 1000, [](int f, int) { return static_cast<float>(f + 1) / 1000.0f; });
    // With 1000 frames over 2048 slices, slices that get no frame keep a maximum of 0. Strictly
    // rising maxima show that no frame lands in two slices.
    const PeakStrip s = PeakStrip::build(b, 2048);
    int nonEmpty = 0;
    float previous = 0.0f;
    for (std::size_t i = 0; i < 2048; ++i) {
        if (s.maxs[i] == 0.0f) continue;
        ++nonEmpty;
        EXPECT_GT(s.maxs[i], previous) << "slice " << i; // each frame in exactly one slice
        previous = s.maxs[i];
    }
    EXPECT_EQ(nonEmpty, 1000);
    EXPECT_EQ(previous, 1.0f);
}

TEST(PeakStrip, EmptyOrShortBuffersAreSafe) {
    AudioBuffer empty;
    const PeakStrip s = PeakStrip::build(empty, 2048);
    // An empty buffer still yields the full number of slices.
    EXPECT_EQ(s.mins.size(), 2048u);
    EXPECT_EQ(s.frames, 0);
    AudioBuffer lying; // claims more frames than it holds
    lying.channels = 2;
    lying.frames = 100;
    lying.samples.assign(20, 0.5f);
    // 20 samples hold only 10 stereo frames, which all fall in slice 0 (100 frames over 10
    // slices), so the later slices stay at zero.
    const PeakStrip t = PeakStrip::build(lying, 10);
    EXPECT_EQ(t.maxs[0], 0.5f);
    EXPECT_EQ(t.maxs[9], 0.0f);
    AudioBuffer withNan = makeBuffer(1, 4, [](int f, int) { return f == 1 ? NAN : -0.5f; });
    // One slice over four frames: the NaN at frame 1 does not displace the −0.5 minimum.
    EXPECT_EQ(PeakStrip::build(withNan, 1).mins[0], -0.5f);
}

} // namespace
} // namespace oxa
