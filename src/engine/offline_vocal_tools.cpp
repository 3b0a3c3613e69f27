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
    AudioBuffer result = input;

    if (params.nrAmount > 0.01f) {
        dsp::SpectralDenoiser::Settings nr;
        nr.amount = params.nrAmount;
        nr.profileSeconds = 0.2f;
        nr.floorDb = -24.0f;
        result = dsp::SpectralDenoiser{}.process(result, nr);
    }

    const bool transpose = std::fabs(params.pitchShiftSemitones) > 0.01f;
    if (params.pitchCorrect || transpose) {
        dsp::PitchCorrector::Settings pitch;
        pitch.scale = scaleFromSetting(params.scale);
        pitch.root = rootMidi;
        // Without correction only the transposition acts (strength 0).
        pitch.strength = params.pitchCorrect ? params.retune : 0.0f;
        pitch.semitones = params.pitchShiftSemitones;
        // A transposition is meant at the size the user set, not scaled by the
        // retune share of the correction.
        pitch.shiftAtFullSize = true;
        result = dsp::PitchCorrector{}.process(result, pitch);
    }
    return result;
}

} // namespace oxa
