#include <gtest/gtest.h>

#include <functional>

#include "dsp/effect_params.h"

namespace oxa::dsp {
namespace {

// Each preset as the defaults plus exactly the fields it sets.
TEST(Presets, EachPresetSetsExactlyItsFields) {
    struct Case {
        const char* name;
        std::function<void(EffectParams&)> set;
    };
    const auto vocalStudio = [](EffectParams& p) {
        p.highpassHz = 85; p.lowShelfDb = -0.5f; p.midHz = 1100; p.midDb = -1; p.presenceDb = 2.5f;
        p.highShelfDb = 1.0f; p.compThresholdDb = -16; p.compRatio = 3.2f; p.deessDb = 5; p.enhance = 0.4f;
        p.delayMix = 0.1f; p.reverbMix = 0.16f;
    };
    const Case cases[] = {
        {"vocal_studio", vocalStudio},
        {"", vocalStudio},
        {"Pop", vocalStudio},
        {"dry ", vocalStudio},
        {"dry", [](EffectParams& p) {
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
    const EffectParams pop = presetByName("pop");
    EXPECT_FALSE(pop.pitchCorrect);
    EXPECT_EQ(pop.retune, 0.55f);
    EXPECT_EQ(pop.scale, 0);
    EXPECT_EQ(pop.nrAmount, 0.0f);
}

} // namespace
} // namespace oxa::dsp
