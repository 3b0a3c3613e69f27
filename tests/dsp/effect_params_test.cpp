/*
 * Checks preset lookup and the clean-up of non-finite settings. presetByName must return default
 * EffectParams with only a preset's own fields changed, and an unknown name must fall back to
 * vocal_studio. finiteParams must turn NaN into each field's default and infinities into the ends
 * of its range. It must leave finite values alone, even out-of-range ones, for the effects chain
 * to limit. A chain fed such settings must keep its output finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "dsp/effect_params.h"
#include "dsp/effects_chain.h"

namespace oxa::dsp {
namespace {

// Each preset as the defaults plus exactly the fields it sets.
TEST(Presets, EachPresetSetsExactlyItsFields) {
    // Each case pairs a lookup name with the edits that turn default EffectParams into that
    // preset.
    struct Case {
        const char* name;
        std::function<void(EffectParams&)> set;
    };
    const auto vocalStudio = [](EffectParams& p) {
        p.highpassHz = 85; p.lowShelfDb = -0.5f; p.midHz = 1100; p.midDb = -1; p.presenceDb = 2.5f;
        p.highShelfDb = 1.0f; p.compThresholdDb = -16; p.compRatio = 3.2f; p.deessDb = 5; p.enhance = 0.4f;
        p.delayMix = 0.1f; p.reverbMix = 0.16f;
    };
    // The empty name, "Pop" and "dry " with its trailing space all get vocal_studio, so names are
    // matched exactly, case and spaces included.
    const Case cases[] = {
        {"vocal_studio", vocalStudio},
        {"", vocalStudio},
        {"Pop", vocalStudio},
        {"dry ", vocalStudio},
        {"dry", [](EffectParams& p) {
             // dry both sets every bypass flag and zeroes the matching amounts, and both parts
             // must match for the presets to compare equal.
             p.bypassEq = p.bypassGate = p.bypassComp = p.bypassDeess = p.bypassEnhance = p.bypassDelay =
                 p.bypassReverb = true;
             p.presenceDb = 0; p.highShelfDb = 0; p.deessDb = 0; p.enhance = 0; p.delayMix = 0; p.reverbMix = 0;
         }},
        {"pop", [](EffectParams& p) {
             p.presenceDb = 3; p.compRatio = 3.6f; p.enhance = 0.45f; p.delayMix = 0.08f; p.reverbMix = 0.14f;
             p.chorusMix = 0.18f; p.doubleMix = 0.28f; p.width = 0.2f;
         }},
        {"hall", [](EffectParams& p) {
             p.presenceDb = 1; p.delayMs = 280; p.delayMix = 0.08f; p.reverbRoom = 0.78f; p.reverbDamp = 0.25f;
             p.reverbMix = 0.38f;
         }},
        {"wide", [](EffectParams& p) { p.reverbMix = 0.2f; p.chorusMix = 0.28f; p.doubleMix = 0.35f; p.width = 0.55f; }},
        {"radio", [](EffectParams& p) {
             p.highpassHz = 160; p.lowShelfDb = -2; p.midHz = 1800; p.midDb = 3; p.presenceDb = 5; p.highShelfDb = 4;
             p.compThresholdDb = -22; p.compRatio = 5; p.compMakeupDb = 4; p.enhance = 0.55f; p.delayMix = 0.04f;
             p.reverbMix = 0.06f;
         }},
        {"robot", [](EffectParams& p) {
             p.phaserMix = 0.25f; p.drive = 0.2f; p.pitchCorrect = true; p.retune = 0.95f; p.reverbMix = 0.08f;
         }},
        {"dirty", [](EffectParams& p) {
             p.highpassHz = 100; p.compThresholdDb = -20; p.compRatio = 5; p.drive = 0.45f; p.reverbMix = 0.1f;
         }},
        {"bright", [](EffectParams& p) {
             p.highpassHz = 90; p.lowShelfDb = -1; p.presenceDb = 4.5f; p.highShelfDb = 3; p.deessDb = 8;
             p.enhance = 0.45f; p.reverbMix = 0.12f;
         }},
        {"whisper", [](EffectParams& p) {
             p.highpassHz = 120; p.gateThresholdDb = -48; p.compThresholdDb = -24; p.compRatio = 4; p.enhance = 0.2f;
             p.delayMix = 0.18f; p.reverbMix = 0.28f;
         }},
    };
    for (const Case& c : cases) {
        // Starts from default-constructed params, so any field a preset leaves alone must still
        // hold its default.
        EffectParams expected;
        c.set(expected);
        EXPECT_TRUE(presetByName(c.name) == expected) << "preset \"" << c.name << "\"";
    }
}

TEST(Presets, DefaultsDifferFromVocalStudioAndPresetsResetOfflineFields) {
    const EffectParams defaults;
    EXPECT_EQ(defaults.reverbMix, 0.18f);
    EXPECT_EQ(presetByName("vocal_studio").reverbMix, 0.16f);
    EXPECT_FALSE(defaults == presetByName("vocal_studio"));
    // pop sets none of pitchCorrect, retune, scale or nrAmount, so they must come back at their
    // defaults.
    const EffectParams pop = presetByName("pop");
    EXPECT_FALSE(pop.pitchCorrect);
    EXPECT_EQ(pop.retune, 0.55f);
    EXPECT_EQ(pop.scale, 0);
    EXPECT_EQ(pop.nrAmount, 0.0f);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every float setting with the ends of its range.
struct FloatField {
    // A pointer to a float member, so one table can read and write every setting.
    float EffectParams::*field;
    float low;
    float high;
};
// The low and high ends here are what finiteParams must return for −infinity and +infinity.
const FloatField kFloatFields[] = {
    {&EffectParams::highpassHz, 10, 20000},     {&EffectParams::lowShelfDb, -60, 60},
    {&EffectParams::midHz, 10, 20000},          {&EffectParams::midDb, -60, 60},
    {&EffectParams::midQ, 0.05f, 20},           {&EffectParams::presenceHz, 10, 20000},
    {&EffectParams::presenceDb, -60, 60},       {&EffectParams::highShelfDb, -60, 60},
    {&EffectParams::gateThresholdDb, -120, 0},  {&EffectParams::gateFloorDb, -120, 0},
    {&EffectParams::compThresholdDb, -60, 0},   {&EffectParams::compRatio, 1, 20},
    {&EffectParams::compAttackMs, 0, 1000},     {&EffectParams::compReleaseMs, 0, 5000},
    {&EffectParams::compMakeupDb, -24, 24},     {&EffectParams::compKneeDb, 0, 24},
    {&EffectParams::deessDb, 0, 24},            {&EffectParams::enhance, 0, 1},
    {&EffectParams::delayMs, 0, 2000},          {&EffectParams::delayFeedback, 0, 0.95f},
    {&EffectParams::delayMix, 0, 1},            {&EffectParams::reverbRoom, 0, 1},
    {&EffectParams::reverbDamp, 0, 1},          {&EffectParams::reverbMix, 0, 1},
    {&EffectParams::chorusMix, 0, 1},           {&EffectParams::flangerMix, 0, 0.85f},
    {&EffectParams::phaserMix, 0, 1},           {&EffectParams::drive, 0, 1},
    {&EffectParams::doubleMix, 0, 1},           {&EffectParams::width, 0, 1},
    {&EffectParams::pitchShiftSemitones, -24, 24}, {&EffectParams::retune, 0, 1},
    {&EffectParams::nrAmount, 0, 1},
};

// Only the listed float fields change, and bool fields keep base's values.
EffectParams everyFloat(const EffectParams& base, float value) {
    EffectParams p = base;
    for (const FloatField& f : kFloatFields) p.*f.field = value;
    return p;
}

TEST(FiniteParams, NaNBecomesTheDefaultInfinityTheLimitAndFiniteValuesStay) {
    // Starting from hall, NaN in every float field must give all the defaults. hall's bool fields
    // already equal the defaults, so the whole struct compares equal.
    EXPECT_TRUE(finiteParams(everyFloat(presetByName("hall"), kNaN)) == EffectParams{});
    const EffectParams high = finiteParams(everyFloat(EffectParams{}, kInf));
    const EffectParams low = finiteParams(everyFloat(EffectParams{}, -kInf));
    for (const FloatField& f : kFloatFields) {
        EXPECT_EQ(high.*f.field, f.high);
        EXPECT_EQ(low.*f.field, f.low);
    }
    // Finite values, in range or not, are the effects chain's to limit.
    EffectParams odd = presetByName("radio");
    // A ratio below 1, a highpass far above any audio rate and a negative mix are all finite, so
    // they pass through unchanged.
    odd.compRatio = 0.5f;
    odd.highpassHz = 1e9f;
    odd.reverbMix = -3.0f;
    EXPECT_TRUE(finiteParams(odd) == odd);
    // finiteSetting takes the value, the default, and the low and high ends, and NaN gives the
    // default.
    EXPECT_EQ(finiteSetting(kNaN, 7.0f, 1.0f, 9.0f), 7.0f);
    // −0 is finite, so it is returned even though it lies below the low end of 1. EXPECT_EQ passes
    // because −0 equals 0.
    EXPECT_EQ(finiteSetting(-0.0f, 7.0f, 1.0f, 9.0f), 0.0f);
}

// Whatever non-finite settings it is given, the chain sounds finite once they
// have been made finite.
TEST(FiniteParams, TheChainStaysFiniteWithEveryLimit) {
    // 24 blocks of 4096 frames at 48 kHz run about two seconds, long enough for delay and reverb
    // tails to feed back.
    std::vector<float> left(4096), right(4096);
    for (const float value : {kNaN, kInf, -kInf}) {
        EffectParams p = everyFloat(EffectParams{}, value);
        // The float-only sweep leaves bools at their defaults. These two flags are cleared so the
        // de-esser and enhancer also run.
        p.bypassDeess = p.bypassEnhance = false;
        EffectsChain chain;
        chain.prepare(48000.0, 512);
        chain.setParams(finiteParams(p));
        for (int block = 0; block < 24; ++block) {
            for (std::size_t i = 0; i < left.size(); ++i) {
                // The block offset keeps the sine continuous across blocks, and the right channel
                // is the left inverted.
                left[i] = 0.5f * std::sin(0.05f * static_cast<float>(i + 4096 * static_cast<std::size_t>(block)));
                right[i] = -left[i];
            }
            chain.process(left.data(), right.data(), 4096);
            for (std::size_t i = 0; i < left.size(); ++i)
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << value << " at block " << block << ", frame " << i;
        }
    }
}

} // namespace
} // namespace oxa::dsp
