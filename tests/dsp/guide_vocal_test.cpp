/*
 * Checks makeGuideVocal, which turns a stereo backing into a mono guide tone. The pitch of the
 * guide, measured with YinDetector, must be the backing's pitch folded by octaves and snapped to a
 * note of the given key. Silence must give silence of the same length, and zero or negative frame
 * counts an empty mono buffer that keeps the sample rate. The guide's level must follow the
 * backing's and drop over unpitched noise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/guide_vocal.h"
#include "dsp/yin_detector.h"

namespace oxa::dsp {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kRate = 48000;

// Left and right carry the same sine, interleaved frame by frame; channels and sample rate stay at
// the AudioBuffer defaults.
AudioBuffer stereoTone(double hz, double seconds, double amplitude = 0.3) {
    AudioBuffer b;
    b.frames = static_cast<int>(seconds * kRate);
    b.samples.resize(static_cast<std::size_t>(b.frames) * 2);
    for (int i = 0; i < b.frames; ++i) {
        const auto v = static_cast<float>(amplitude * std::sin(kTwoPi * hz * i / kRate));
        b.samples[2 * static_cast<std::size_t>(i)] = v;
        b.samples[2 * static_cast<std::size_t>(i) + 1] = v;
    }
    return b;
}

// Only root and scale are set; every other analysis field keeps its default.
SongAnalysis key(int root, ScaleType scale) {
    SongAnalysis a;
    a.rootMidi = root;
    a.scale = scale;
    return a;
}

// The guide's pitch averaged over whole windows after it has settled (its
// ±0.8 % vibrato averages out over many windows).
double meanPitchHz(const AudioBuffer& guide, double& lowestHz, double& highestHz) {
    YinDetector yin;
    yin.prepare(guide.sampleRate, 2048);
    double sum = 0.0;
    int count = 0;
    lowestHz = 1e9;
    highestHz = 0.0;
    // Windows of 2048 samples, hopped by 512, start half a second in to skip the guide's settling.
    // Because the guide is mono, the samples can be read directly as one channel. Over 3 s at 48
    // kHz that gives 231 windows. With no windows the mean is 0 and lowestHz stays at 1e9.
    for (int start = guide.sampleRate / 2; start + 2048 <= guide.frames; start += 512) {
        const double hz = yin.detectHz(&guide.samples[static_cast<std::size_t>(start)], 2048);
        sum += hz;
        ++count;
        lowestHz = std::min(lowestHz, hz);
        highestHz = std::max(highestHz, hz);
    }
    return count > 0 ? sum / count : 0.0;
}

TEST(GuideVocal, SingsTheFoldedSnappedNote) {
    struct Case { const char* what; double backingHz; SongAnalysis analysis; double guideHz; };
    const Case cases[] = {
        {"110 Hz in C major: MIDI 45 folds up to 57, A3", 110.0, key(0, ScaleType::Major), 220.0},
        {"330 Hz in C major: E4 as it is", 330.0, key(0, ScaleType::Major), 329.63},
        {"240 Hz in A minor: MIDI 58.5 lies nearer B", 240.0, key(9, ScaleType::Minor), 246.94},
        {"700 Hz in C major: MIDI 77.2 folds down to 65.2, F4", 700.0, key(0, ScaleType::Major), 349.23},
    };
    for (const Case& c : cases) {
        const AudioBuffer guide = makeGuideVocal(stereoTone(c.backingHz, 3.0), c.analysis);
        ASSERT_EQ(guide.channels, 1);
        ASSERT_EQ(guide.frames, 3 * kRate);
        ASSERT_EQ(guide.sampleRate, kRate);
        double lowest = 0.0;
        double highest = 0.0;
        const double mean = meanPitchHz(guide, lowest, highest);
        // The mean must be within 0.2 % of the snapped note, while each window may stray 1.5 %,
        // which leaves room for the ±0.8 % vibrato.
        EXPECT_NEAR(mean / c.guideHz, 1.0, 0.002) << c.what << ": mean " << mean << " Hz";
        EXPECT_GT(lowest, c.guideHz * 0.985) << c.what;
        EXPECT_LT(highest, c.guideHz * 1.015) << c.what;
    }
}

TEST(GuideVocal, SilenceInSilenceOut) {
    AudioBuffer silence;
    silence.frames = 2 * kRate;
    silence.samples.assign(static_cast<std::size_t>(silence.frames) * 2, 0.0f);
    const AudioBuffer guide = makeGuideVocal(silence, key(0, ScaleType::Major));
    ASSERT_EQ(guide.frames, 2 * kRate);
    // Every sample must be exactly zero, so no noise floor or offset is added.
    EXPECT_TRUE(std::all_of(guide.samples.begin(), guide.samples.end(), [](float v) { return v == 0.0f; }));

    // A negative frame count is treated like zero.
    for (int frames : {0, -3}) {
        AudioBuffer empty;
        empty.frames = frames;
        empty.sampleRate = 44100;
        const AudioBuffer none = makeGuideVocal(empty, key(0, ScaleType::Major));
        EXPECT_EQ(none.frames, 0);
        EXPECT_EQ(none.channels, 1);
        EXPECT_EQ(none.sampleRate, 44100);
        EXPECT_TRUE(none.samples.empty());
    }
}

TEST(GuideVocal, FollowsTheBackingLevelAndQuietensOverUnvoicedStretches) {
    // A tone, then the same tone at a quarter of the level, then noise (no pitch).
    AudioBuffer song = stereoTone(220.0, 3.0, 0.1);
    // The second second is scaled to a quarter, to test whether the guide's level tracks the
    // backing's.
    for (int i = kRate; i < 2 * kRate; ++i) {
        song.samples[2 * static_cast<std::size_t>(i)] *= 0.25f;
        song.samples[2 * static_cast<std::size_t>(i) + 1] *= 0.25f;
    }
    unsigned seed = 1;
    for (int i = 2 * kRate; i < 3 * kRate; ++i) {
        // A linear congruential step gives repeatable noise without a library generator.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 lie in [0, 2); subtracting 1 gives [−1, 1), which is
        // then scaled to ±0.1.
        const float noise = 0.1f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        song.samples[2 * static_cast<std::size_t>(i)] = noise;
        song.samples[2 * static_cast<std::size_t>(i) + 1] = noise;
    }
    const AudioBuffer guide = makeGuideVocal(song, key(0, ScaleType::Major));
    auto rms = [&](double fromSec, double toSec) {
        double sum = 0.0;
        const int from = static_cast<int>(fromSec * kRate);
        const int to = static_cast<int>(toSec * kRate);
        // The guide is mono, so index i is frame i.
        for (int i = from; i < to; ++i) sum += static_cast<double>(guide.samples[static_cast<std::size_t>(i)]) * guide.samples[static_cast<std::size_t>(i)];
        return std::sqrt(sum / (to - from));
    };
    // Each window skips the last 50 ms before a change, so that the follower's transitions stay
    // out of the measurement.
    const double loud = rms(0.5, 0.95);
    const double soft = rms(1.5, 1.95);
    const double unvoiced = rms(2.5, 2.95);
    EXPECT_GT(loud, 0.01);
    EXPECT_NEAR(soft / loud, 0.25, 0.03);     // the follower tracks min(8·|x|, 1), linear here
    EXPECT_LT(unvoiced / loud, 0.25);         // noise is louder than the soft tone but sung at 15 %
    // The noise stretch is quieter but not muted.
    EXPECT_GT(unvoiced, 0.0);
}

} // namespace
} // namespace oxa::dsp
