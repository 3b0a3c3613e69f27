#pragma once
// What the sliders and faders say about their values: the value with its
// unit, the preset a track's effects match, and whether a slider can be
// heard at all. Pure; the user-interface thread.

#include <string>

#include "app/slider_tables.h"
#include "dsp/effect_params.h"

namespace oxa {

// "120 Hz", "−6.0 dB" (a true minus sign), "+3.0 dB", "35 %", "3.0:1",
// "−14.0 LUFS"; the same whatever the user's locale. NaN reads "—".
std::string sliderValueText(float value, SliderUnit unit);

// The name of the preset button whose settings the effects equal, or
// "custom" once any setting differs from every one of them.
std::string presetNameOf(const dsp::EffectParams& fx);

// True when the slider's unit is switched out: moving the slider changes
// nothing the listener hears until the unit is switched back in.
bool sliderDimmed(const FxSliderRow& slider, const dsp::EffectParams& fx);

// The effects after the slider is set to `value`: the value clamped to the
// slider's range, and the slider's unit switched in.
dsp::EffectParams withSlider(dsp::EffectParams fx, const FxSliderRow& slider, float value);

// The value a double-click puts back: the setting's value in a fresh record.
float fxSliderDefault(const FxSliderRow& slider);
float masterSliderDefault(const MasterSliderRow& slider);

} // namespace oxa
