#include "dsp/effect_params.h"

namespace oxa::dsp {

EffectParams presetByName(const std::string& name) {
    EffectParams p;
    if (name == "dry") {
        p.bypassEq = p.bypassGate = p.bypassComp = p.bypassDeess = true;
        p.bypassEnhance = p.bypassDelay = p.bypassReverb = true;
        p.presenceDb = 0.0f;
        p.highShelfDb = 0.0f;
        p.deessDb = 0.0f;
        p.enhance = 0.0f;
        p.delayMix = 0.0f;
        p.reverbMix = 0.0f;
    } else if (name == "pop") {
        p.presenceDb = 3.0f;
        p.compRatio = 3.6f;
        p.enhance = 0.45f;
        p.delayMix = 0.08f;
        p.reverbMix = 0.14f;
        p.chorusMix = 0.18f;
        p.doubleMix = 0.28f;
        p.width = 0.2f;
    } else if (name == "hall") {
        p.presenceDb = 1.0f;
        p.delayMs = 280.0f;
        p.delayMix = 0.08f;
        p.reverbRoom = 0.78f;
        p.reverbDamp = 0.25f;
        p.reverbMix = 0.38f;
    } else if (name == "wide") {
        p.reverbMix = 0.2f;
        p.chorusMix = 0.28f;
        p.doubleMix = 0.35f;
        p.width = 0.55f;
    } else if (name == "radio") {
        p.highpassHz = 160.0f;
        p.lowShelfDb = -2.0f;
        p.midHz = 1800.0f;
        p.midDb = 3.0f;
        p.presenceDb = 5.0f;
        p.highShelfDb = 4.0f;
        p.compThresholdDb = -22.0f;
        p.compRatio = 5.0f;
        p.compMakeupDb = 4.0f;
        p.enhance = 0.55f;
        p.delayMix = 0.04f;
        p.reverbMix = 0.06f;
    } else if (name == "robot") {
        p.phaserMix = 0.25f;
        p.drive = 0.2f;
        p.pitchCorrect = true;
        p.retune = 0.95f;
        p.reverbMix = 0.08f;
    } else if (name == "dirty") {
        p.highpassHz = 100.0f;
        p.compThresholdDb = -20.0f;
        p.compRatio = 5.0f;
        p.drive = 0.45f;
        p.reverbMix = 0.1f;
    } else if (name == "bright") {
        p.highpassHz = 90.0f;
        p.lowShelfDb = -1.0f;
        p.presenceDb = 4.5f;
        p.highShelfDb = 3.0f;
        p.deessDb = 8.0f;
        p.enhance = 0.45f;
        p.reverbMix = 0.12f;
    } else if (name == "whisper") {
        p.highpassHz = 120.0f;
        p.gateThresholdDb = -48.0f;
        p.compThresholdDb = -24.0f;
        p.compRatio = 4.0f;
        p.enhance = 0.2f;
        p.delayMix = 0.18f;
        p.reverbMix = 0.28f;
    } else { // "vocal_studio" and every other name
        p.highpassHz = 85.0f;
        p.lowShelfDb = -0.5f;
        p.midHz = 1100.0f;
        p.midDb = -1.0f;
        p.presenceDb = 2.5f;
        p.highShelfDb = 1.0f;
        p.compThresholdDb = -16.0f;
        p.compRatio = 3.2f;
        p.deessDb = 5.0f;
        p.enhance = 0.4f;
        p.delayMix = 0.1f;
        p.reverbMix = 0.16f;
    }
    return p;
}

} // namespace oxa::dsp
