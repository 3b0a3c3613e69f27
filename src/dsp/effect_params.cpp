/*
 * Cleans settings and builds named presets. finiteParams walks the member-pointer table and passes
 * each float through finiteSetting: NaN becomes the field's default from a default-constructed
 * EffectParams, and an infinity becomes the table's end. Finite values, even out of range, are
 * returned unchanged, so each unit still applies its own clamps. Booleans and fields absent from
 * the table pass through untouched; presetByName starts from the defaults and overrides only the
 * fields each preset names.
 */
#include "dsp/effect_params.h"

#include <cmath>

namespace oxa::dsp {

namespace {

// One table row: a pointer to a float member of EffectParams and the low and high ends that
// infinities map to.
struct FloatLimits {
    float EffectParams::*field;
    float low;
    float high;
};

// Every float setting with the range its unit can use. An infinite value
// lands on the end of this range.
constexpr FloatLimits kFloatLimits[] = {
    {&EffectParams::highpassHz, 10.0f, 20000.0f},
    {&EffectParams::lowShelfDb, -60.0f, 60.0f},
    {&EffectParams::midHz, 10.0f, 20000.0f},
    {&EffectParams::midDb, -60.0f, 60.0f},
    {&EffectParams::midQ, 0.05f, 20.0f},
    {&EffectParams::presenceHz, 10.0f, 20000.0f},
    {&EffectParams::presenceDb, -60.0f, 60.0f},
    {&EffectParams::highShelfDb, -60.0f, 60.0f},
    {&EffectParams::gateThresholdDb, -120.0f, 0.0f},
    {&EffectParams::gateFloorDb, -120.0f, 0.0f},
    {&EffectParams::compThresholdDb, -60.0f, 0.0f},
    {&EffectParams::compRatio, 1.0f, 20.0f},
    {&EffectParams::compAttackMs, 0.0f, 1000.0f},
    {&EffectParams::compReleaseMs, 0.0f, 5000.0f},
    {&EffectParams::compMakeupDb, -24.0f, 24.0f},
    {&EffectParams::compKneeDb, 0.0f, 24.0f},
    {&EffectParams::deessDb, 0.0f, 24.0f},
    {&EffectParams::enhance, 0.0f, 1.0f},
    {&EffectParams::delayMs, 0.0f, 2000.0f},
    {&EffectParams::delayFeedback, 0.0f, 0.95f},
    {&EffectParams::delayMix, 0.0f, 1.0f},
    {&EffectParams::reverbRoom, 0.0f, 1.0f},
    {&EffectParams::reverbDamp, 0.0f, 1.0f},
    {&EffectParams::reverbMix, 0.0f, 1.0f},
    {&EffectParams::chorusMix, 0.0f, 1.0f},
    {&EffectParams::flangerMix, 0.0f, 0.85f},
    {&EffectParams::phaserMix, 0.0f, 1.0f},
    {&EffectParams::drive, 0.0f, 1.0f},
    {&EffectParams::doubleMix, 0.0f, 1.0f},
    {&EffectParams::width, 0.0f, 1.0f},
    {&EffectParams::pitchShiftSemitones, -24.0f, 24.0f},
    {&EffectParams::retune, 0.0f, 1.0f},
    {&EffectParams::nrAmount, 0.0f, 1.0f},
};

} // namespace

// For example, a compRatio of +inf gives 20, −inf gives 1, NaN gives the default, and 50 stays 50.
float finiteSetting(float value, float fallback, float low, float high) noexcept {
    if (std::isnan(value)) return fallback;
    if (std::isinf(value)) return value > 0.0f ? high : low;
    return value;
}

EffectParams finiteParams(EffectParams params) noexcept {
    // Built once, on the first call, and only read afterwards.
    static const EffectParams kDefaults;
    for (const FloatLimits& limits : kFloatLimits)
        params.*limits.field =
            finiteSetting(params.*limits.field, kDefaults.*limits.field, limits.low, limits.high);
    return params;
}

// The name is matched with exact string equality, so case and spacing matter. The final branch
// makes any unknown name yield the vocal_studio settings instead of an error.
EffectParams presetByName(const std::string& name) {
    EffectParams p;
    if (name == "dry") {
        // The dry preset both sets the bypass flags and zeroes the amounts of those stages, so the
        // values stay neutral if the flags are later cleared.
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
        // pitchCorrect is a boolean and so lies outside the finiteParams table; retune 0.95 sits
        // inside its 0 … 1 row.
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
