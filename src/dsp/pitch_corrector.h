#pragma once
// Offline pitch correction of a whole take ("Auto Tune"). Every 512 frames a
// 2048-sample YIN window centred on the hop's first frame is measured, the
// note is snapped to the scale, and a smoothed ratio moves 35 % per hop
// towards 1 + strength × (target / detected − 1); it relaxes towards 1 over
// unvoiced hops.
//
// Resynthesis is pitch-synchronous overlap-add: two-period Hann grains taken
// around pitch marks spaced by the detected period are laid down again at
// marks spaced by period ÷ ratio, so the pitch follows the ratio while the
// take keeps its length, timing and formants; below the source pitch the
// grains lie further apart than they are wide, with quieter gaps between
// them, and the output is normalised by a Hann as wide as the spacing so the
// level stays. Unvoiced stretches are copied
// through. All channels use the same marks and ratios. With every ratio at
// exactly 1 the take comes back unchanged.
//
// Pure; runs on the caller's thread; allocates its buffers once per call.

#include "audio/audio_buffer.h"
#include "dsp/scale_type.h"

namespace oxa::dsp {

class PitchCorrector {
public:
    struct Settings {
        ScaleType scale = ScaleType::Chromatic;
        int root = 0;              // pitch class of the scale's root; any integer (modulo 12)
        float strength = 1.0f;     // share of the correction, clamped to 0 … 1
        float semitones = 0.0f;    // transposition added to every snapped note
        // false: the transposition is part of the correction and scaled by
        // strength like it (with strength 0 it has no effect).
        // true: the take is transposed by `semitones` at full size on top of
        // the strength-scaled correction, also with strength 0 (a plain
        // transposition) and across unvoiced hops, so notes do not glide in.
        bool shiftAtFullSize = false;
    };

    // Nearest note of the scale built on `root` (Chromatic: the nearest whole
    // note, halves away from zero). Ties between two degrees go to the lower one.
    static float snapMidi(float midi, ScaleType scale, int root) noexcept;

    // Same sample rate, max(1, channels) channels and max(0, frames) frames as the input.
    AudioBuffer process(const AudioBuffer& input, const Settings& settings) const;
};

} // namespace oxa::dsp
