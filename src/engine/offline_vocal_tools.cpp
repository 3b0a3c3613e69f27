#include "engine/offline_vocal_tools.h"

#include <cmath>

#include "dsp/pitch_corrector.h"
#include "dsp/scale_type.h"
#include "dsp/spectral_denoiser.h"

namespace oxa {

namespace {

dsp::ScaleType scaleFromSetting(std::int32_t scale) {
    if (scale == 1) return dsp::ScaleType::Major;
    if (scale == 2) return dsp::ScaleType::Minor;
    return dsp::ScaleType::Chromatic;
}

} // namespace

AudioBuffer applyOfflineVocalTools(const AudioBuffer& input, const dsp::EffectParams& params, int rootMidi) {
    const bool denoise = params.nrAmount > 0.01f;
    const bool transpose = std::fabs(params.pitchShiftSemitones) > 0.01f;
    const bool pitch = params.pitchCorrect || transpose;
    if (!denoise && !pitch) return input;

    AudioBuffer denoised;
    if (denoise) {
        dsp::SpectralDenoiser::Settings nr;
        nr.amount = params.nrAmount;
        nr.profileSeconds = 0.2f;
        nr.floorDb = -24.0f;
        denoised = dsp::SpectralDenoiser{}.process(input, nr);
        if (!pitch) return denoised;
    }

    dsp::PitchCorrector::Settings settings;
    settings.scale = scaleFromSetting(params.scale);
    settings.root = rootMidi;
    // Without correction only the transposition acts (strength 0).
    settings.strength = params.pitchCorrect ? params.retune : 0.0f;
    settings.semitones = params.pitchShiftSemitones;
    // A transposition is meant at the size the user set, not scaled by the
    // retune share of the correction.
    settings.shiftAtFullSize = true;
    // The pitch detector hears the cleaned voice.
    return dsp::PitchCorrector{}.process(denoise ? denoised : input, settings);
}

} // namespace oxa
