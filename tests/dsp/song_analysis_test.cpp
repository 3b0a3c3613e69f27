/*
 * Checks analyzeSong on synthetic signals: its defaults for empty or undetectable input, tempo on
 * click tracks, key on sequences of sine notes, and level and peak, alongside the keyName and
 * rmsDbOf helpers. clickTrack and tones build mono signals, and stereo copies them to both
 * channels before analysis. Each test checks only the fields of the returned SongAnalysis, so the
 * helpers fix the exact timing, pitches and amplitudes the expected answers are derived from.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/demo_karaoke.h"
#include "dsp/song_analysis.h"

namespace oxa::dsp {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Each mono sample is written to both interleaved channels, so the frame count equals the mono
// length.
AudioBuffer stereo(const std::vector<float>& mono, int rate = 48000) {
    AudioBuffer b;
    b.sampleRate = rate;
    b.channels = 2;
    b.frames = static_cast<int>(mono.size());
    b.samples.resize(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        b.samples[2 * i] = mono[i];
        b.samples[2 * i + 1] = mono[i];
    }
    return b;
}

// A decaying 2 kHz burst of 10 ms every periodSec.
std::vector<float> clickTrack(double periodSec, double lengthSec, int rate = 48000) {
    std::vector<float> x(static_cast<std::size_t>(lengthSec * rate), 0.0f);
    // Rounded to whole frames: 0.35 s at 48 kHz gives a period of 16800 frames.
    const auto period = static_cast<std::size_t>(std::lround(periodSec * rate));
    for (std::size_t start = 0; start < x.size(); start += period) {
        // Each burst is 480 frames (10 ms at 48 kHz) with a decay constant of 120 frames; the
        // bound on start + j cuts off a burst that would run past the end.
        for (std::size_t j = 0; j < 480 && start + j < x.size(); ++j) {
            x[start + j] = static_cast<float>(0.8 * std::exp(-static_cast<double>(j) / 120.0) * std::sin(kTwoPi * 2000.0 * j / rate));
        }
    }
    return x;
}

// Concatenates one 0.4-amplitude note per frequency, each `eachSec` long, with the phase
// restarting at zero for every note.
std::vector<float> tones(const std::vector<double>& hz, double eachSec, int rate = 48000) {
    std::vector<float> x;
    for (double f : hz) {
        for (int i = 0; i < static_cast<int>(eachSec * rate); ++i) x.push_back(static_cast<float>(0.4 * std::sin(kTwoPi * f * i / rate)));
    }
    return x;
}

TEST(SongAnalysis, EmptyBuffersGiveTheDefaults) {
    AudioBuffer noFrames;
    AudioBuffer noSamples;
    noSamples.frames = 4800;
    // `noSamples` claims 4800 frames but holds no samples; both buffers must come back with the
    // same defaults, including an empty key name.
    for (const AudioBuffer* b : {&noFrames, &noSamples}) {
        const SongAnalysis a = analyzeSong(*b);
        EXPECT_EQ(a.bpm, 120.0f);
        EXPECT_EQ(a.rootMidi, 0);
        EXPECT_EQ(a.scale, ScaleType::Major);
        EXPECT_EQ(a.rmsDb, -60.0f);
        EXPECT_EQ(a.peak, 0.0f);
        EXPECT_EQ(a.keyName, "");
    }
}

TEST(SongAnalysis, TempoOfClickTracks) {
    struct Case { double periodSec; float bpm; };
    // Expected tempo is 60 / period: a click every 0.35 s gives 6000/35 ≈ 171.4 BPM, and the check
    // allows 1 %.
    const Case cases[] = {{0.5, 120.0f}, {0.8, 75.0f}, {0.35, 6000.0f / 35.0f}, {1.0, 60.0f}, {0.4, 150.0f}};
    for (const Case& c : cases) {
        const SongAnalysis a = analyzeSong(stereo(clickTrack(c.periodSec, 12.0)));
        EXPECT_NEAR(a.bpm, c.bpm, 0.01f * c.bpm) << "a click every " << c.periodSec << " s";
        EXPECT_GT(a.tempoConfidence, 0.0f);
    }
}

// Silence, DC (a constant -1 LSB tail) and anything under 2 s are "not
// detected": the defaults with zero confidence.
TEST(SongAnalysis, NothingToDetectGivesTheDefaults) {
    struct Case { const char* what; std::vector<float> signal; };
    // 96000 × 2 frames is four seconds at 48 kHz; −1/32768 is one step of 16-bit audio.
    const Case cases[] = {
        {"digital silence", std::vector<float>(96000 * 2, 0.0f)},
        {"a constant -1 LSB", std::vector<float>(96000 * 2, -1.0f / 32768.0f)},
        {"full-scale DC", std::vector<float>(96000 * 2, 0.5f)},
        {"1.9 s of clicks and tones", [] {
             auto x = clickTrack(0.5, 1.9);
             const auto t = tones({440.0}, 1.9);
             for (std::size_t i = 0; i < x.size(); ++i) x[i] += t[i];
             return x;
         }()},
    };
    for (const Case& c : cases) {
        const SongAnalysis a = analyzeSong(stereo(c.signal));
        EXPECT_EQ(a.bpm, 120.0f) << c.what;
        // Undetectable input reports "C major", whereas the empty buffers above report an empty
        // key name.
        EXPECT_EQ(a.keyName, "C major") << c.what;
        EXPECT_EQ(a.tempoConfidence, 0.0f) << c.what;
        EXPECT_EQ(a.keyConfidence, 0.0f) << c.what;
    }
}

TEST(SongAnalysis, KeyFromTheChroma) {
    struct Case { const char* what; std::vector<float> signal; int root; ScaleType scale; };
    // Notes of the scale, tonic triad first and last.
    const auto scaleTones = [](double tonicHz, bool minor) {
        // Semitone steps: the tonic triad, then the scale up to the octave (the minor one with the
        // raised seventh, 11), then back down the triad.
        const std::vector<int> steps = minor ? std::vector<int>{0, 3, 7, 0, 2, 3, 5, 7, 8, 11, 12, 7, 3, 0}
                                             : std::vector<int>{0, 4, 7, 0, 2, 4, 5, 7, 9, 11, 12, 7, 4, 0};
        std::vector<double> hz;
        // Equal-tempered pitch: tonic × 2^(s/12), so a step of 7 is about 1.498 × the tonic.
        for (int s : steps) hz.push_back(tonicHz * std::pow(2.0, s / 12.0));
        return tones(hz, 0.4);
    };
    const Case cases[] = {
        {"A minor triad, note by note", tones({220.0, 261.63, 329.63, 220.0}, 1.0), 9, ScaleType::Minor},
        {"C major scale", scaleTones(261.63, false), 0, ScaleType::Major},
        {"F# minor scale", scaleTones(185.0, true), 6, ScaleType::Minor},
        {"Eb major scale", scaleTones(155.56, false), 3, ScaleType::Major},
    };
    for (const Case& c : cases) {
        const SongAnalysis a = analyzeSong(stereo(c.signal));
        EXPECT_EQ(a.rootMidi, c.root) << c.what << " read as " << a.keyName;
        EXPECT_EQ(a.scale, c.scale) << c.what << " read as " << a.keyName;
        EXPECT_EQ(a.keyName, keyName(c.root, c.scale)) << c.what;
        EXPECT_GT(a.keyConfidence, 0.5f) << c.what;
    }
    // Mono input reads the samples themselves; a 44.1 kHz file works alike.
    AudioBuffer mono = stereo(tones({220.0, 261.63, 329.63, 220.0}, 1.0, 44100), 44100);
    mono.channels = 1;
    mono.samples.resize(static_cast<std::size_t>(mono.frames));
    const auto x = tones({220.0, 261.63, 329.63, 220.0}, 1.0, 44100);
    for (int i = 0; i < mono.frames; ++i) mono.samples[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)];
    EXPECT_EQ(analyzeSong(mono).keyName, "A minor");
}

// The demo bed the studio starts with is built as C major at 120 BPM.
TEST(SongAnalysis, DemoBedReadsCMajorAt120Bpm) {
    for (int rate : {44100, 48000}) {
        const SongAnalysis a = analyzeSong(makeDemoKaraoke(rate, 30.0f));
        EXPECT_NEAR(a.bpm, 120.0f, 1.0f) << rate;
        EXPECT_EQ(a.keyName, "C major") << rate;
    }
}

TEST(SongAnalysis, LevelAndPeak) {
    auto x = tones({440.0}, 1.0);
    // A single sample of −0.9 exceeds the sine's 0.4 peak, so the peak is its absolute value; one
    // sample out of 48000 barely moves the RMS.
    x[1000] = -0.9f;
    const SongAnalysis a = analyzeSong(stereo(x));
    EXPECT_FLOAT_EQ(a.peak, 0.9f);
    // RMS of a 0.4 sine: 20·log10(0.4/√2) ≈ −10.97 dB.
    EXPECT_NEAR(a.rmsDb, 20.0 * std::log10(0.4 / std::sqrt(2.0)), 0.01);
    const SongAnalysis silent = analyzeSong(stereo(std::vector<float>(4800, 0.0f)));
    // All-zero samples give −240 dB, while a buffer with no samples gives −60.
    EXPECT_FLOAT_EQ(silent.rmsDb, -240.0f);
    EXPECT_EQ(silent.peak, 0.0f);
}

TEST(KeyName, WrapsTheRootAndNamesTheScale) {
    struct Case { int root; ScaleType scale; const char* text; };
    // The root wraps to a non-negative pitch class: −1 and −13 give 11 (B), 14 gives 2 (D),
    // INT_MIN gives 4 (E) and INT_MAX gives 7 (G); Chromatic is named as major.
    const Case cases[] = {{-1, ScaleType::Minor, "B minor"},      {14, ScaleType::Chromatic, "D major"},
                          {6, ScaleType::Minor, "F# minor"},      {3, ScaleType::Major, "Eb major"},
                          {10, ScaleType::Minor, "Bb minor"},     {-13, ScaleType::Major, "B major"},
                          {INT_MIN, ScaleType::Major, "E major"}, {INT_MAX, ScaleType::Minor, "G minor"}};
    for (const Case& c : cases) EXPECT_STREQ(keyName(c.root, c.scale), c.text) << c.root;
}

TEST(RmsDbOf, EmptySilentAndFullScale) {
    struct Case { const char* what; AudioBuffer buffer; float db; };
    std::vector<float> square(4800);
    // A ±1 square wave switching every 50 samples has an RMS of 1, which is 0 dB.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 50) % 2 ? 1.0f : -1.0f;
    AudioBuffer noSamples;
    noSamples.frames = 10;
    const Case cases[] = {
        {"empty", AudioBuffer{}, -90.0f},
        {"no samples", noSamples, -90.0f},
        {"silence", stereo(std::vector<float>(4800, 0.0f)), -240.0f},
        {"full-scale square", stereo(square), 0.0f},
        {"a 0.4 sine", stereo(tones({1000.0}, 1.0)), static_cast<float>(20.0 * std::log10(0.4 / std::sqrt(2.0)))},
    };
    for (const Case& c : cases) EXPECT_NEAR(rmsDbOf(c.buffer), c.db, 0.01f) << c.what;
}

} // namespace
} // namespace oxa::dsp
