#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/clip_mixer.h"

namespace oxa {
namespace {

// A mono staircase: frame i holds i + 1, so every offset shows as a wrong integer.
AudioBuffer staircase(int frames, int channels = 1) {
    AudioBuffer b;
    b.channels = channels;
    b.frames = frames;
    b.samples.resize(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) b.samples[static_cast<std::size_t>(i * channels + c)] = (i + 1) * (c ? -1.0f : 1.0f);
    return b;
}

Clip clipAt(double startSec, double lengthSec, double offsetSec = 0.0) {
    Clip c;
    c.assetId = "a";
    c.timelineStartSec = startSec;
    c.lengthSec = lengthSec;
    c.sourceOffsetSec = offsetSec;
    return c;
}

struct Mixed {
    std::vector<float> left, right;
};

Mixed mix(const Clip& clip, const AudioBuffer& source, double rate, std::int64_t start, int frames) {
    Mixed m{std::vector<float>(static_cast<std::size_t>(frames)), std::vector<float>(static_cast<std::size_t>(frames))};
    const auto placed = placeClip(clip, source, rate);
    EXPECT_TRUE(placed.has_value());
    if (placed) mixPlacedClip(*placed, start, frames, m.left.data(), m.right.data());
    return m;
}

TEST(ClipMixer, PlacesTheSourceAtTheClipStartWithOffsetAndLength) {
    const AudioBuffer source = staircase(100);
    // Rate 10 Hz: start 1.0 s = frame 10, offset 0.5 s = 5 frames, length 2.0 s = 20 frames.
    const Mixed m = mix(clipAt(1.0, 2.0, 0.5), source, 10.0, 0, 40);
    for (int i = 0; i < 40; ++i) {
        const float expected = (i >= 10 && i < 30) ? static_cast<float>(i - 10 + 5 + 1) : 0.0f;
        ASSERT_EQ(m.left[static_cast<std::size_t>(i)], expected) << "frame " << i;
        ASSERT_EQ(m.right[static_cast<std::size_t>(i)], expected) << "mono feeds both sides, frame " << i;
    }
    // The same window seen from a later block start.
    const Mixed later = mix(clipAt(1.0, 2.0, 0.5), source, 10.0, 25, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(later.left[static_cast<std::size_t>(i)], i + 25 < 30 ? static_cast<float>(i + 25 - 10 + 6) : 0.0f);
}

TEST(ClipMixer, FadesAndGain) {
    const AudioBuffer ones = [] {
        AudioBuffer b;
        b.channels = 1;
        b.frames = 100;
        b.samples.assign(100, 1.0f);
        return b;
    }();
    Clip clip = clipAt(0.0, 10.0); // 10 frames at 1 Hz
    clip.fadeInSec = 4.0;
    clip.fadeOutSec = 5.0;
    clip.gainDb = -6.0f;
    const Mixed m = mix(clip, ones, 1.0, 0, 12);
    const float g = std::pow(10.0f, -0.3f);
    const float expected[12] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(m.left[static_cast<std::size_t>(i)], expected[i] * g, 1e-6f) << i;

    Clip hard = clipAt(0.0, 10.0);
    hard.fadeOutSec = 4.0; // the last frame is scaled by 1/h
    const Mixed n = mix(hard, ones, 1.0, 0, 10);
    EXPECT_EQ(n.left[0], 1.0f); // no fade-in: full gain on the first frame
    EXPECT_FLOAT_EQ(n.left[9], 0.25f);
}

TEST(ClipMixer, InterpolatesFractionalOffsetsAndStereoChannels) {
    const AudioBuffer source = staircase(10, 3);
    const Mixed m = mix(clipAt(0.0, 20.0, 0.25), source, 1.0, 0, 12);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(m.left[static_cast<std::size_t>(i)], i + 1.25f) << i;
        EXPECT_FLOAT_EQ(m.right[static_cast<std::size_t>(i)], -(i + 1.25f)) << i;
    }
    EXPECT_FLOAT_EQ(m.left[9], 10.0f); // the last frame interpolates towards itself
    EXPECT_EQ(m.left[10], 0.0f);       // past the source: silence inside the clip
}

TEST(ClipMixer, OffsetsOutsideTheSourceAreSilent) {
    const AudioBuffer source = staircase(10);
    for (double offsetSec : {10.0, 50.0, -30.0}) {
        const Mixed m = mix(clipAt(0.0, 8.0, offsetSec), source, 1.0, 0, 8);
        for (float v : m.left) EXPECT_EQ(v, 0.0f) << "offset " << offsetSec;
    }
    // A negative offset reaches the source part way into the clip.
    const Mixed m = mix(clipAt(0.0, 8.0, -3.0), source, 1.0, 0, 8);
    EXPECT_EQ(m.left[2], 0.0f);
    EXPECT_EQ(m.left[3], 1.0f);
}

TEST(ClipMixer, TruncatedLengthPlaysOneFrameLessThanTheRoundedRenderLength) {
    AudioBuffer source;
    source.channels = 1;
    source.frames = 48000;
    source.samples.assign(48000, 0.5f);
    const Mixed m = mix(clipAt(0.0, 0.9999896), source, 48000.0, 0, 48000);
    EXPECT_EQ(m.left[47998], 0.5f);
    EXPECT_EQ(m.left[47999], 0.0f);
}

TEST(ClipMixer, SourcesThatClaimMoreFramesThanTheyHoldAreReadSafely) {
    AudioBuffer lying;
    lying.channels = 2;
    lying.frames = 1000;
    lying.samples.assign(20, 0.25f); // 10 frames really present
    const Mixed m = mix(clipAt(0.0, 100.0), lying, 1.0, 0, 100);
    EXPECT_EQ(m.left[9], 0.25f);
    EXPECT_EQ(m.left[10], 0.0f);
    AudioBuffer noChannels;
    noChannels.channels = 0;
    EXPECT_FALSE(placeClip(clipAt(0, 1), noChannels, 48000.0).has_value());
}

// Where takes overlap, the one placed last is heard; the others sound where
// nothing later covers them. Sources are constants (take k holds k), rate 10
// frames a second, no fades: the mix at each frame names the take heard.
TEST(ClipMixer, TheNewestOfOverlappingClipsIsHeard) {
    struct Take {
        double startSec, lengthSec;
    };
    struct Case {
        const char* what;
        std::vector<Take> takes; // in the order they were placed
        std::vector<float> heard; // frames 0..19: which take (0: silence)
    };
    const Case cases[] = {
        {"second over the middle of the first", {{0.0, 2.0}, {0.5, 0.5}},
         {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"first under a longer second", {{0.5, 0.5}, {0.0, 2.0}},
         {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"three in a row, overlapping", {{0.0, 1.0}, {0.8, 0.6}, {0.5, 0.5}},
         {1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0}},
        {"the oldest shows between two newer ones", {{0.0, 2.0}, {0.2, 0.3}, {1.0, 0.5}},
         {1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 1, 1, 1, 1, 1}},
        {"apart: both heard", {{0.0, 0.5}, {1.0, 0.5}},
         {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AudioBuffer> sources;
        for (std::size_t k = 0; k < c.takes.size(); ++k) {
            AudioBuffer b;
            b.channels = 1;
            b.frames = 100;
            b.samples.assign(100, static_cast<float>(k + 1));
            sources.push_back(b);
        }
        std::vector<PlacedClip> placed;
        for (std::size_t k = 0; k < c.takes.size(); ++k)
            placed.push_back(*placeClip(clipAt(c.takes[k].startSec, c.takes[k].lengthSec), sources[k], 10.0));
        std::vector<float> left(20), right(20);
        for (const PlacedClip& piece : coverOverlaps(placed)) mixPlacedClip(piece, 0, 20, left.data(), right.data());
        EXPECT_EQ(left, c.heard);
    }
}

} // namespace
} // namespace oxa
