#pragma once
// The effect and master sliders: label, the setting each one moves and its
// range. Painting fills a slider from these; dragging writes through the
// same field pointer, so a slider always spans exactly the range it shows.

#include "app/layout.h"
#include "dsp/effect_params.h"
#include "project/project_model.h"

namespace oxa {

struct FxSliderSpec {
    const char* label;
    float dsp::EffectParams::*field;
    float min;
    float max;
};

struct MasterSliderSpec {
    const char* label;
    float MasterSettings::*field;
    float min;
    float max;
};

inline constexpr FxSliderSpec kFxSliders[layout::kFxSliderCount] = {
    {"HPF Hz", &dsp::EffectParams::highpassHz, 40.0f, 240.0f},
    {"Presence dB", &dsp::EffectParams::presenceDb, -6.0f, 8.0f},
    {"Comp dB", &dsp::EffectParams::compThresholdDb, -36.0f, -6.0f},
    {"Ratio", &dsp::EffectParams::compRatio, 1.0f, 8.0f},
    {"Delay mix", &dsp::EffectParams::delayMix, 0.0f, 0.6f},
    {"Reverb mix", &dsp::EffectParams::reverbMix, 0.0f, 0.7f},
    {"Enhance", &dsp::EffectParams::enhance, 0.0f, 1.0f},
    {"Gate dB", &dsp::EffectParams::gateThresholdDb, -80.0f, -30.0f},
    {"Chorus", &dsp::EffectParams::chorusMix, 0.0f, 0.8f},
    {"Drive", &dsp::EffectParams::drive, 0.0f, 1.0f},
    {"Double", &dsp::EffectParams::doubleMix, 0.0f, 0.8f},
    {"Width", &dsp::EffectParams::width, 0.0f, 1.0f},
};

inline constexpr MasterSliderSpec kMasterSliders[layout::kMasterSliderCount] = {
    {"Low shelf dB", &MasterSettings::lowShelfDb, -6.0f, 6.0f},
    {"Air shelf dB", &MasterSettings::highShelfDb, -3.0f, 6.0f},
    {"Comp thresh", &MasterSettings::compThresholdDb, -24.0f, -4.0f},
    {"Comp ratio", &MasterSettings::compRatio, 1.0f, 6.0f},
    {"Makeup dB", &MasterSettings::makeupDb, -8.0f, 10.0f},
    {"Width", &MasterSettings::stereoWidth, 0.0f, 1.0f},
    {"Limiter dB", &MasterSettings::limiterCeilingDb, -3.0f, 0.0f},
    {"Target LUFS", &MasterSettings::targetLufs, -18.0f, -9.0f},
};

inline constexpr const char* kPresetNames[layout::kPresetCount] = {
    "vocal_studio", "pop", "radio", "hall", "wide", "dirty", "robot", "dry",
};

} // namespace oxa
