/*
 * Turns slider values into text with their units, finds which named preset a track's effect
 * settings equal, and reads or writes one effect or master setting through the member pointers of
 * a slider row. Each row carries a field pointer and an optional bypass pointer, so one function
 * serves every slider. withSlider both clamps the value and clears the bypass, so a slider that
 * sliderDimmed reports as dimmed stops being dimmed as soon as the user moves it.
 */
#include "app/slider_text.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"
#include "project/project_model.h"

namespace oxa {

namespace {

// One signed decimal with a true minus sign; a value that rounds to zero
// reads "0.0", never "−0.0".
std::string signedText(float value, int decimals, bool plusSign) {
    std::string digits = fixedText(std::fabs(static_cast<double>(value)), decimals);
    // The digits hold only zeros and the point when the magnitude rounds to zero. For example,
    // −0.04 with one decimal gives "0.0", which is returned without any sign.
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    if (zero) return digits;
    if (value < 0.0f) return "\u2212" + digits;
    return plusSign ? "+" + digits : digits;
}

} // namespace

std::string sliderValueText(float value, SliderUnit unit) {
    if (std::isnan(value)) return "\u2014";
    switch (unit) {
    case SliderUnit::Hz: return signedText(value, 0, false) + " Hz";
    case SliderUnit::Db: return signedText(value, 1, true) + " dB";
    // Percent values arrive as a fraction: 0.35 becomes 35 before rounding and reads "35 %".
    case SliderUnit::Percent: return signedText(value * 100.0f, 0, false) + " %";
    case SliderUnit::Ratio: return signedText(value, 1, false) + ":1";
    case SliderUnit::Lufs: return signedText(value, 1, false) + " LUFS";
    }
    // Reached only for a unit value outside the cases above.
    return {};
}

std::string presetNameOf(const dsp::EffectParams& fx) {
    for (const char* name : kPresetNames) {
        // The first name in kPresetNames whose whole record compares equal wins, so moving any
        // slider off a preset's exact value gives "custom".
        if (dsp::presetByName(name) == fx) return name;
    }
    return "custom";
}

bool sliderDimmed(const FxSliderRow& slider, const dsp::EffectParams& fx) {
    return slider.bypass != nullptr && fx.*slider.bypass;
}

dsp::EffectParams withSlider(dsp::EffectParams fx, const FxSliderRow& slider, float value) {
    fx.*slider.field = std::clamp(value, slider.min, slider.max);
    if (slider.bypass) fx.*slider.bypass = false;
    return fx;
}

// The default is read from a value-initialised record through the row's member pointer.
float fxSliderDefault(const FxSliderRow& slider) { return dsp::EffectParams{}.*slider.field; }

float masterSliderDefault(const MasterSliderRow& slider) { return MasterSettings{}.*slider.field; }

} // namespace oxa
