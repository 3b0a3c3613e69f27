#pragma once
// The effect settings of one track and the named presets.
//
// EffectParams is a plain value: out-of-range values stay in the record (and
// in the project file) unchanged; the effects chain clamps them when it
// applies them. The offline fields (pitchCorrect, pitchShiftSemitones, scale,
// retune, nrAmount) are read only by the offline vocal tools.

#include <cstdint>
#include <string>

namespace oxa::dsp {

struct EffectParams {
    bool bypassEq = false;
    bool bypassGate = false;
    bool bypassComp = false;
    bool bypassDeess = false;   // not stored in the project file
    bool bypassEnhance = false; // not stored in the project file
    bool bypassDelay = false;
    bool bypassReverb = false;

    float highpassHz = 80.0f;    // second-order high-pass, Q 0.707
    float lowShelfDb = 0.0f;     // low shelf at 180 Hz
    float midHz = 1200.0f;       // mid peaking band
    float midDb = 0.0f;
    float midQ = 0.8f;
    float presenceHz = 3500.0f;  // presence peaking band, Q 1.1
    float presenceDb = 1.5f;
    float highShelfDb = 0.5f;    // high shelf at 9000 Hz

    float gateThresholdDb = -58.0f;
    float gateFloorDb = -72.0f;  // not stored in the project file

    float compThresholdDb = -18.0f;
    float compRatio = 3.0f;      // applied as at least 1
    float compAttackMs = 12.0f;  // applied as at least one sample
    float compReleaseMs = 90.0f; // applied as at least one sample
    float compMakeupDb = 2.0f;
    float compKneeDb = 6.0f;     // not stored in the project file; applied as at least 0

    float deessDb = 4.0f;        // 0 … 24, 24 is full strength
    float enhance = 0.35f;       // 0 … 1

    float delayMs = 165.0f;      // applied within one sample … the line length
    float delayFeedback = 0.22f; // applied within 0 … 0.95
    float delayMix = 0.12f;
    bool delayPingPong = true;

    float reverbRoom = 0.42f;    // comb feedback = 0.7 + 0.28 × room
    float reverbDamp = 0.35f;
    float reverbMix = 0.18f;

    float chorusMix = 0.0f;
    float flangerMix = 0.0f;     // applied within 0 … 0.85
    float phaserMix = 0.0f;
    float drive = 0.0f;
    float doubleMix = 0.0f;
    float width = 0.0f;          // extra stereo width; 0 leaves the image unchanged

    // Offline vocal tools only.
    bool pitchCorrect = false;
    float pitchShiftSemitones = 0.0f;
    std::int32_t scale = 0;      // a ScaleType: 0 chromatic, 1 major, 2 minor
    float retune = 0.55f;
    float nrAmount = 0.0f;

    bool operator==(const EffectParams&) const = default;
};

// A setting that is a number: NaN becomes `fallback`, +inf becomes `high` and
// -inf `low`; every finite value (in range or not) comes back unchanged.
float finiteSetting(float value, float fallback, float low, float high) noexcept;

// The record with every float setting made finite as finiteSetting does, with
// the default record's value as the fallback and the range each unit can use
// as the limits (gains in dB within ±60, frequencies 10 … 20000 Hz, mixes and
// amounts 0 … 1). Settings enter the session through this, so that no NaN
// reaches the effects or makes two equal records compare unequal.
EffectParams finiteParams(EffectParams params) noexcept;

// Builds the named preset from the defaults. Names are compared byte for
// byte; any name that is not one of "dry", "pop", "hall", "wide", "radio",
// "robot", "dirty", "bright" or "whisper" gives "vocal_studio".
EffectParams presetByName(const std::string& name);

} // namespace oxa::dsp
