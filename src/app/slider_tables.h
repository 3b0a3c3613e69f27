#pragma once
// The effect and master sliders: label, the setting each one moves, its
// range and the unit its value is shown in. Painting fills a slider from
// these; dragging writes through the same field pointer, so a slider always
// spans exactly the range it shows. An effect slider may name the bypass
// switch of its unit: while the switch is on the slider has no audible
// effect, so it is drawn dimmed, and moving it switches the unit back in.

#include "app/layout.h"
#include "dsp/effect_params.h"
#include "project/project_model.h"

namespace oxa {

// A track's fader and pan control, in the Arrange headers and on the Mix
// desk: what painting fills, what a drag sets, what a double-click resets to.
struct TrackSliderRange {
    float min;
    float max;
    float defaultValue;
};
inline constexpr TrackSliderRange kFaderRangeDb{-24.0f, 12.0f, 0.0f}; // its value reads in dB
inline constexpr TrackSliderRange kPanRange{-1.0f, 1.0f, 0.0f};      // full left … full right

// How a slider's value reads: "120 Hz", "−6.0 dB", "35 %", "3.0:1", "−14.0 LUFS".
enum class SliderUnit { Hz, Db, Percent, Ratio, Lufs };

struct FxSliderRow {
    const char* label;
    float dsp::EffectParams::*field;
    float min;
    float max;
    SliderUnit unit;
    bool dsp::EffectParams::*bypass; // null: the unit has no bypass switch
};

struct MasterSliderRow {
    const char* label;
    float MasterSettings::*field;
    float min;
    float max;
    SliderUnit unit;
};

inline constexpr FxSliderRow kFxSliders[layout::kFxSliderCount] = {
    {"High-pass", &dsp::EffectParams::highpassHz, 40.0f, 240.0f, SliderUnit::Hz, &dsp::EffectParams::bypassEq},
    {"Presence", &dsp::EffectParams::presenceDb, -6.0f, 8.0f, SliderUnit::Db, &dsp::EffectParams::bypassEq},
    {"Comp threshold", &dsp::EffectParams::compThresholdDb, -36.0f, -6.0f, SliderUnit::Db, &dsp::EffectParams::bypassComp},
    {"Ratio", &dsp::EffectParams::compRatio, 1.0f, 8.0f, SliderUnit::Ratio, &dsp::EffectParams::bypassComp},
    {"Delay", &dsp::EffectParams::delayMix, 0.0f, 0.6f, SliderUnit::Percent, &dsp::EffectParams::bypassDelay},
    {"Reverb", &dsp::EffectParams::reverbMix, 0.0f, 0.7f, SliderUnit::Percent, &dsp::EffectParams::bypassReverb},
    {"Enhance", &dsp::EffectParams::enhance, 0.0f, 1.0f, SliderUnit::Percent, &dsp::EffectParams::bypassEnhance},
    {"Gate", &dsp::EffectParams::gateThresholdDb, -80.0f, -30.0f, SliderUnit::Db, &dsp::EffectParams::bypassGate},
    {"Chorus", &dsp::EffectParams::chorusMix, 0.0f, 0.8f, SliderUnit::Percent, nullptr},
    {"Drive", &dsp::EffectParams::drive, 0.0f, 1.0f, SliderUnit::Percent, nullptr},
    {"Double", &dsp::EffectParams::doubleMix, 0.0f, 0.8f, SliderUnit::Percent, nullptr},
    {"Width", &dsp::EffectParams::width, 0.0f, 1.0f, SliderUnit::Percent, nullptr},
};

inline constexpr MasterSliderRow kMasterSliders[layout::kMasterSliderCount] = {
    {"Low shelf", &MasterSettings::lowShelfDb, -6.0f, 6.0f, SliderUnit::Db},
    {"Air shelf", &MasterSettings::highShelfDb, -3.0f, 6.0f, SliderUnit::Db},
    {"Comp threshold", &MasterSettings::compThresholdDb, -24.0f, -4.0f, SliderUnit::Db},
    {"Comp ratio", &MasterSettings::compRatio, 1.0f, 6.0f, SliderUnit::Ratio},
    {"Makeup", &MasterSettings::makeupDb, -8.0f, 10.0f, SliderUnit::Db},
    {"Width", &MasterSettings::stereoWidth, 0.0f, 1.0f, SliderUnit::Percent},
    {"Limiter ceiling", &MasterSettings::limiterCeilingDb, -3.0f, 0.0f, SliderUnit::Db},
    {"Loudness target", &MasterSettings::targetLufs, -18.0f, -9.0f, SliderUnit::Lufs},
};

inline constexpr const char* kPresetNames[layout::kPresetCount] = {
    "vocal_studio", "pop", "radio", "hall", "wide", "dirty", "robot", "dry",
};

} // namespace oxa
