// The offline vocal tools: an exact copy with neutral settings, transposition
// with and without correction, snapping to the scale on the given root, and
// noise reduction before the pitch tools.

#include "engine/offline_vocal_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "support/pitch_measure.h"

namespace oxa {
namespace {

constexpr int kRate = 48000;

// A mono take holding one steady tone.
AudioBuffer steadyTone(double midi, double seconds, int sampleRate = kRate) {
    AudioBuffer take;
    take.sampleRate = sampleRate;
    take.channels = 1;
    take.frames = static_cast<int>(seconds * sampleRate);
    take.samples.resize(static_cast<std::size_t>(take.frames));
    const double hz = test::hzOfMidi(midi);
    for (int i = 0; i < take.frames; ++i)
        take.samples[static_cast<std::size_t>(i)] =
            static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * hz * i / sampleRate));
    return take;
}

// The note sung in the steady middle of a processed take.
double measuredMidi(const AudioBuffer& take) {
    const auto from = static_cast<std::size_t>(take.frames) / 3;
    const auto to = static_cast<std::size_t>(take.frames) * 5 / 6;
    const double hz = test::measureHz(take.samples, from, to, take.sampleRate);
    return hz > 0.0 ? test::midiOfHz(hz) : -1.0;
}

TEST(OfflineVocalTools, NeutralSettingsGiveAnExactCopy) {
    AudioBuffer take = steadyTone(57.0, 0.5);
    take.sampleRate = 44100;
    dsp::EffectParams params = dsp::presetByName("pop");
    params.pitchCorrect = false;
    params.pitchShiftSemitones = 0.01f; // at the threshold: no transposition
    params.nrAmount = 0.01f;            // at the threshold: no noise reduction
    const AudioBuffer out = applyOfflineVocalTools(take, params, 9);
    EXPECT_EQ(out.sampleRate, 44100);
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.frames, take.frames);
    EXPECT_TRUE(out.samples == take.samples);
}

struct PitchCase {
    const char* what;
    bool pitchCorrect;
    float retune;
    float shiftSemitones;
    int scale;
    int rootMidi;
    double inputMidi;
    double expectedMidi;
    double toleranceCents;
};

TEST(OfflineVocalTools, PitchLandsWhereTheSettingsSay) {
    const PitchCase cases[] = {
        {"+2 semitones without correction", false, 0.55f, 2.0f, 0, 0, 57.0, 59.0, 5.0},
        {"-3 semitones without correction", false, 0.55f, -3.0f, 2, 9, 64.0, 61.0, 5.0},
        {"+2 on a note already on the scale, half retune: full shift", true, 0.5f, 2.0f, 1, 0, 60.0, 62.0, 5.0},
        {"full retune to C major", true, 1.0f, 0.0f, 1, 0, 61.4, 62.0, 5.0},
        {"full retune to A minor: E-30c goes to E", true, 1.0f, 0.0f, 2, 9, 63.7, 64.0, 5.0},
        {"full retune to C minor: E-30c goes to Eb", true, 1.0f, 0.0f, 2, 0, 63.7, 63.0, 5.0},
        {"root 21 is A as well", true, 1.0f, 0.0f, 2, 21, 68.3, 69.0, 5.0},
        {"chromatic: nearest note", true, 1.0f, 0.0f, 0, 5, 66.35, 66.0, 5.0},
    };
    for (const PitchCase& c : cases) {
        dsp::EffectParams params;
        params.pitchCorrect = c.pitchCorrect;
        params.retune = c.retune;
        params.pitchShiftSemitones = c.shiftSemitones;
        params.scale = c.scale;
        const AudioBuffer take = steadyTone(c.inputMidi, 1.5);
        const AudioBuffer out = applyOfflineVocalTools(take, params, c.rootMidi);
        ASSERT_EQ(out.frames, take.frames) << c.what;
        const double midi = measuredMidi(out);
        EXPECT_NEAR(midi, c.expectedMidi, c.toleranceCents / 100.0) << c.what << ": measured MIDI " << midi;
    }
}

// Transposition alone, by every whole semitone from −24 to +24 and a few
// fractions: the output's pitch lands within 5 cents of the target. Downward
// shifts start from A4 and upward ones from A3, so every target lies in the
// measurable 70 … 1000 Hz.
TEST(OfflineVocalTools, TranspositionLandsOnTheTargetAcrossTwoOctavesEachWay) {
    std::vector<float> shifts;
    for (int s = -24; s <= 24; ++s) shifts.push_back(static_cast<float>(s));
    for (float s : {-23.5f, -12.5f, -11.5f, -0.5f, 0.5f, 11.5f, 12.5f, 23.5f}) shifts.push_back(s);
    for (const float shift : shifts) {
        const double inputMidi = shift < 0.0f ? 69.0 : 57.0;
        dsp::EffectParams params;
        params.pitchCorrect = false;
        params.pitchShiftSemitones = shift;
        const AudioBuffer out = applyOfflineVocalTools(steadyTone(inputMidi, 1.5), params, 0);
        const double midi = measuredMidi(out);
        EXPECT_NEAR(100.0 * (midi - (inputMidi + shift)), 0.0, 5.0)
            << shift << " semitones from MIDI " << inputMidi << ": measured MIDI " << midi;
    }
}

// Noise learned from the quiet start is lowered everywhere; the voice stays.
TEST(OfflineVocalTools, NoiseReductionRunsBeforeThePitchTools) {
    AudioBuffer take = steadyTone(57.0, 2.0);
    std::uint32_t state = 12345;
    const int voiceStart = kRate / 2;
    for (int i = 0; i < take.frames; ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = 0.01f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        float& s = take.samples[static_cast<std::size_t>(i)];
        s = (i < voiceStart ? 0.0f : s) + noise;
    }
    dsp::EffectParams params;
    params.nrAmount = 1.0f;
    params.pitchShiftSemitones = 2.0f;
    const AudioBuffer out = applyOfflineVocalTools(take, params, 0);
    auto rmsOf = [](const std::vector<float>& x, int from, int to) {
        double sum = 0.0;
        for (int i = from; i < to; ++i) sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];
        return std::sqrt(sum / (to - from));
    };
    const double noiseBefore = rmsOf(take.samples, kRate / 20, kRate * 2 / 5);
    const double noiseAfter = rmsOf(out.samples, kRate / 20, kRate * 2 / 5);
    EXPECT_LT(noiseAfter, noiseBefore * 0.5) << "noise " << noiseBefore << " -> " << noiseAfter;
    const double voiceAfter = rmsOf(out.samples, kRate, kRate * 3 / 2);
    EXPECT_GT(voiceAfter, 0.2) << "voice level after processing " << voiceAfter;
    EXPECT_NEAR(measuredMidi(out), 59.0, 0.05);
}

} // namespace
} // namespace oxa
