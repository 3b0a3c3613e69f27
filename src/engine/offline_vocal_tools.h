#pragma once
// The offline vocal tools behind Auto Tune and "Pitch + NR": one whole take
// in, one processed take out, driven by a track's effect settings. Noise
// reduction runs first (so the pitch detector hears the cleaned voice), then
// pitch correction and transposition. The real-time effects chain ignores
// these settings; they act only here.
//
// Pure; runs on the caller's thread (never the audio thread); allocates.

#include "audio/audio_buffer.h"
#include "dsp/effect_params.h"

namespace oxa {

// - nrAmount > 0.01: spectral noise reduction with that amount, the noise
//   profile learned from the first 0.2 s, attenuation floor -24 dB.
// - pitchCorrect: every detected note is pulled `retune` of the way to the
//   nearest note of `scale` (1 major, 2 minor, anything else chromatic) built
//   on rootMidi (a pitch class; the song's key), and pitchShiftSemitones is
//   added at full size.
// - pitchCorrect off with |pitchShiftSemitones| > 0.01: a plain transposition
//   by pitchShiftSemitones.
// With none of these the result is an exact copy of the input.
AudioBuffer applyOfflineVocalTools(const AudioBuffer& input, const dsp::EffectParams& params,
                                   int rootMidi = 0);

} // namespace oxa
