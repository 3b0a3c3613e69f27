/*
 * Checks PitchCorrector and scaleName: scale snapping with snapMidi, steady tones and a sung tone
 * with vibrato landing on their target pitch, the onset staying in time without the level pumping,
 * strength 0 returning the input exactly, empty takes, and every channel moving by one ratio.
 * Pitch is measured after a settling time, with test::measureHz, YinDetector or rising zero
 * crossings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/pitch_corrector.h"
#include "dsp/yin_detector.h"
#include "support/pitch_measure.h"

namespace oxa::dsp {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kRate = 48000;

// MIDI 69 maps to 440 Hz, and each unit is a semitone: 60 gives about 261.63 Hz.
double midiHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }
// Positive when hz lies above the reference: 445 against 440 is about 19.6 cents.
double cents(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

AudioBuffer monoBuffer(const std::vector<float>& x) {
    AudioBuffer b;
    b.sampleRate = kRate;
    b.channels = 1;
    b.frames = static_cast<int>(x.size());
    b.samples = x;
    return b;
}

// Copies one channel out of the interleaved samples; c must be less than b.channels.
std::vector<float> channel(const AudioBuffer& b, int c) {
    std::vector<float> x(static_cast<std::size_t>(b.frames));
    for (int f = 0; f < b.frames; ++f) x[static_cast<std::size_t>(f)] = b.samples[static_cast<std::size_t>(f * b.channels + c)];
    return x;
}

// Samples before startSec stay zero, and the phase restarts at the start sample, so the tone
// begins at a zero crossing.
std::vector<float> tone(double hz, double seconds, double amplitude = 0.5, double startSec = 0.0) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate), 0.0f);
    const auto start = static_cast<std::size_t>(startSec * kRate);
    for (std::size_t i = start; i < x.size(); ++i) {
        x[i] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * static_cast<double>(i - start) / kRate));
    }
    return x;
}

// Frequency of a sine from its rising zero crossings (linearly interpolated) between two frames.
double zeroCrossingHz(const std::vector<float>& x, int from, int to) {
    double firstCrossing = -1.0;
    double lastCrossing = -1.0;
    int crossings = 0;
    for (int i = from; i + 1 < to; ++i) {
        const float a = x[static_cast<std::size_t>(i)];
        const float b = x[static_cast<std::size_t>(i) + 1];
        if (a < 0.0f && b >= 0.0f) {
            // a / (a − b) is where the straight line between the two samples crosses zero: a =
            // −0.1 and b = 0.3 put the crossing a quarter of the way from i to i + 1.
            const double at = i + a / (a - b);
            if (crossings == 0) firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    // The span from the first to the last crossing holds crossings − 1 periods; with fewer than
    // two crossings no period can be measured, so 0 is returned.
    return crossings < 2 ? 0.0 : (crossings - 1) * kRate / (lastCrossing - firstCrossing);
}

TEST(ScaleName, NamesEveryValue) {
    EXPECT_STREQ(scaleName(ScaleType::Chromatic), "chromatic");
    EXPECT_STREQ(scaleName(ScaleType::Major), "major");
    EXPECT_STREQ(scaleName(ScaleType::Minor), "minor");
    // Out-of-range enum values, above and below, fall back to the chromatic name.
    EXPECT_STREQ(scaleName(static_cast<ScaleType>(7)), "chromatic");
    EXPECT_STREQ(scaleName(static_cast<ScaleType>(-1)), "chromatic");
}

TEST(PitchCorrector, SnapMidi) {
    struct Case { float midi; ScaleType scale; int root; float expected; };
    const Case cases[] = {
        {61.4f, ScaleType::Major, 0, 62.0f},      {61.0f, ScaleType::Major, 0, 60.0f},  // tie goes to the lower degree
        {63.0f, ScaleType::Minor, 0, 63.0f},      {63.5f, ScaleType::Major, 2, 64.0f},
        {60.5f, ScaleType::Chromatic, 5, 61.0f},  {-0.5f, ScaleType::Chromatic, 0, -1.0f},
        {71.8f, ScaleType::Major, 0, 72.0f},      // pc 11.8 wins degree 0 of the next octave
        {60.4f, ScaleType::Major, 2, 61.0f},      // C# is degree 11 of D major
        {60.4f, ScaleType::Major, 0, 60.0f},      {57.2f, ScaleType::Minor, 9, 57.0f},
        {66.0f, ScaleType::Major, 14, 66.0f},     // root 14 is D
        {-3.4f, ScaleType::Major, 0, -3.0f},      // negative notes: pc 8.6 snaps to 9
        {64.0f, static_cast<ScaleType>(9), 3, 64.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(PitchCorrector::snapMidi(c.midi, c.scale, c.root), c.expected)
            << c.midi << " in " << scaleName(c.scale) << " on " << c.root;
    }
}

// Steady tones, measured on the output after the ratio has settled (0.3 s).
TEST(PitchCorrector, SteadyTonesLandOnTheTarget) {
    // Settings are given as scale, root, strength, shift in semitones and a flag. Going by the
    // cases, a true flag applies the shift at full size, and a false flag scales it by strength.
    struct Case {
        const char* what;
        double inHz;
        PitchCorrector::Settings settings;
        double expectedHz;
        double toleranceCents;
    };
    const double hz604 = midiHz(60.4);
    const Case cases[] = {
        {"450 Hz, chromatic, full strength", 450.0, {ScaleType::Chromatic, 0, 1.0f, 0.0f, false}, 440.0, 2.0},
        {"450 Hz at half strength: halfway in ratio", 450.0, {ScaleType::Chromatic, 0, 0.5f, 0.0f, false}, 445.0, 3.0},
        {"MIDI 60.4 in D major goes to C#", hz604, {ScaleType::Major, 2, 1.0f, 0.0f, false}, midiHz(61.0), 3.0},
        {"MIDI 60.4 in C major goes to C", hz604, {ScaleType::Major, 0, 1.0f, 0.0f, false}, midiHz(60.0), 3.0},
        {"200 Hz, minor on A: G", 200.0, {ScaleType::Minor, 9, 1.0f, 0.0f, false}, midiHz(55.0), 3.0},
        {"transposition alone: +2 semitones", 440.0, {ScaleType::Chromatic, 0, 0.0f, 2.0f, true}, midiHz(71.0), 3.0},
        {"transposition alone: -5 semitones", 440.0, {ScaleType::Chromatic, 0, 0.0f, -5.0f, true}, midiHz(64.0), 3.0},
        {"half correction plus a full-size shift", 450.0, {ScaleType::Chromatic, 0, 0.5f, 2.0f, true},
         445.0 * std::pow(2.0, 2.0 / 12.0), 3.0},
        {"a shift scaled by strength 0 does nothing", 450.0, {ScaleType::Chromatic, 0, 0.0f, 2.0f, false}, 450.0, 0.5},
    };
    const PitchCorrector corrector;
    for (const Case& c : cases) {
        const AudioBuffer out = corrector.process(monoBuffer(tone(c.inHz, 1.5)), c.settings);
        ASSERT_EQ(out.frames, static_cast<int>(1.5 * kRate));
        const auto y = channel(out, 0);
        // The period the output repeats with: a tone lowered by whole grains
        // carries more of its level in the second harmonic than in the first.
        for (int block = 0; block < 5; ++block) {
            // Five blocks of 0.2 s (9600 frames) cover 0.3 to 1.5 s, the end of the take.
            const auto from = static_cast<std::size_t>((0.3 + 0.2 * block) * kRate);
            const double hz = test::measureHz(y, from, from + kRate / 5, kRate);
            EXPECT_NEAR(cents(hz, c.expectedHz), 0.0, c.toleranceCents) << c.what << ": " << hz << " Hz at " << 0.3 + 0.2 * block << " s";
        }
    }
}

// Six harmonics around MIDI 60.3 with a 5.5 Hz vibrato of ±10 cents.
TEST(PitchCorrector, SungToneWithVibratoLandsOnItsNote) {
    const double seconds = 3.0;
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    const double f0 = midiHz(60.3);
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The phase accumulates an instantaneous frequency of f0 · 2^(±10/1200 · sine), so the
        // pitch swings ±10 cents at 5.5 Hz.
        phase += kTwoPi * f0 * std::pow(2.0, 10.0 / 1200.0 * std::sin(kTwoPi * 5.5 * t)) / kRate;
        double v = 0.0;
        // Harmonic h has amplitude 0.3 / h, which gives the tone a falling spectrum.
        for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) * 0.3 / h;
        x[i] = static_cast<float>(v);
    }
    const AudioBuffer out = PitchCorrector{}.process(monoBuffer(x), {ScaleType::Chromatic, 0, 1.0f, 0.0f, false});
    const auto y = channel(out, 0);
    YinDetector yin;
    yin.prepare(kRate, 2048);
    int voiced = 0;
    int onNote = 0;
    double worst = 0.0;
    // Analysis starts a third of a second in; over 3 s that gives 247 windows of 2048 samples
    // hopped by 512.
    for (int start = kRate / 3; start + 2048 <= out.frames; start += 512) {
        const float hz = yin.detectHz(&y[static_cast<std::size_t>(start)], 2048);
        // Windows YIN reports as unvoiced (zero or negative) are left out of both counts.
        if (hz <= 0.0f) continue;
        ++voiced;
        const double off = std::fabs(cents(hz, midiHz(60.0)));
        worst = std::max(worst, off);
        if (off <= 10.0) ++onNote;
    }
    EXPECT_GT(voiced, 200);
    // At least nine in ten voiced windows must be within 10 cents of MIDI 60.
    EXPECT_GE(onNote * 10, voiced * 9) << onNote << " of " << voiced << " windows within 10 cents; worst " << worst;
}

TEST(PitchCorrector, OnsetStaysInPlaceAndTheLevelDoesNotPump) {
    // One second of silence, then one second of a 450 Hz tone at amplitude 0.5.
    const auto x = tone(450.0, 2.0, 0.5, 1.0);
    const AudioBuffer out = PitchCorrector{}.process(monoBuffer(x), {ScaleType::Chromatic, 0, 1.0f, 0.0f, false});
    const auto y = channel(out, 0);
    int onset = -1;
    for (int i = 0; i < out.frames; ++i) {
        // 0.05 is a tenth of the tone's amplitude.
        if (std::fabs(y[static_cast<std::size_t>(i)]) > 0.05f) {
            onset = i;
            break;
        }
    }
    EXPECT_NEAR(onset / static_cast<double>(kRate), 1.0, 0.010) << "first sample above -20 dB of the tone";
    // 10 ms RMS blocks over the steady part: the sine's RMS, no dips or bumps.
    const double expectedRms = 0.5 / std::sqrt(2.0);
    // 10 ms blocks (480 frames) run from 50 ms after the onset to 50 ms before the end, which
    // keeps the onset and the take's edge out of the measurement.
    for (int from = kRate + kRate / 20; from + 480 <= out.frames - kRate / 20; from += 480) {
        double sum = 0.0;
        for (int i = from; i < from + 480; ++i) sum += static_cast<double>(y[static_cast<std::size_t>(i)]) * y[static_cast<std::size_t>(i)];
        const double db = 20.0 * std::log10(std::sqrt(sum / 480.0) / expectedRms);
        ASSERT_NEAR(db, 0.0, 0.5) << "block at " << from / static_cast<double>(kRate) << " s";
    }
}

// The left channel starts 0.2 s late and the right channel is a different tone, so an exact
// comparison would catch any resampling or mixing.
TEST(PitchCorrector, StrengthZeroReturnsTheInputUnchanged) {
    AudioBuffer take;
    take.channels = 2;
    const auto left = tone(450.0, 1.0, 0.5, 0.2);
    const auto right = tone(300.0, 1.0, 0.3);
    take.frames = static_cast<int>(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        take.samples.push_back(left[i]);
        take.samples.push_back(right[i]);
    }
    const AudioBuffer out = PitchCorrector{}.process(take, {ScaleType::Major, 0, 0.0f, 0.0f, false});
    // Every sample must be bit-identical to the input, not just close to it.
    EXPECT_EQ(out.samples, take.samples);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.sampleRate, kRate);
}

TEST(PitchCorrector, EmptyTakes) {
    struct Case { int channels; int sampleRate; int frames; int expectedChannels; };
    // A take with zero channels yields one output channel, and a negative frame count is treated
    // as empty.
    const Case cases[] = {{2, 48000, 0, 2}, {1, 44100, 0, 1}, {0, 22050, 0, 1}, {2, 48000, -5, 2}};
    for (const Case& c : cases) {
        AudioBuffer in;
        in.channels = c.channels;
        in.sampleRate = c.sampleRate;
        in.frames = c.frames;
        // Default settings are used because an empty take has no samples for them to act on.
        const AudioBuffer out = PitchCorrector{}.process(in, {});
        EXPECT_EQ(out.frames, 0);
        EXPECT_EQ(out.channels, c.expectedChannels);
        EXPECT_EQ(out.sampleRate, c.sampleRate);
        EXPECT_TRUE(out.samples.empty());
    }
}

TEST(PitchCorrector, AllChannelsMoveByTheSameRatio) {
    const auto left = tone(450.0, 1.5, 0.5);
    AudioBuffer take;
    take.channels = 3;
    take.frames = static_cast<int>(left.size());
    for (float v : left) {
        take.samples.push_back(v);
        take.samples.push_back(0.5f * v);
        // The second and third channels are scaled copies of the first, one of them inverted, so a
        // single shared ratio keeps them proportional sample by sample.
        take.samples.push_back(-0.25f * v);
    }
    const AudioBuffer out = PitchCorrector{}.process(take, {ScaleType::Chromatic, 0, 1.0f, 0.0f, false});
    ASSERT_EQ(out.channels, 3);
    const auto l = channel(out, 0);
    const auto r = channel(out, 1);
    const auto third = channel(out, 2);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(r[i], 0.5f * l[i], 1e-6f) << "frame " << i;
        ASSERT_NEAR(third[i], -0.25f * l[i], 1e-6f) << "frame " << i;
    }
    // At full chromatic strength, 450 Hz must come out within 2 cents of 440 Hz, measured between
    // 0.5 s and 1 s.
    EXPECT_NEAR(cents(zeroCrossingHz(l, kRate / 2, kRate), 440.0), 0.0, 2.0);
}

} // namespace
} // namespace oxa::dsp
