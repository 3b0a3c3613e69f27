#pragma once
// Offline noise reduction for recorded takes. Each channel's noise spectrum
// is learned from the start of the take (the moment before the singer comes
// in); then a short-time Fourier transform (1024-sample Hann frames, hop 256)
// lowers every bin's magnitude by the learned noise magnitude, never below the
// floor gain, and keeps its phase. Channels are independent.
//
// Pure; runs on the caller's thread; allocates its buffers once per call.

#include "audio/audio_buffer.h"

namespace oxa::dsp {

class SpectralDenoiser {
public:
    struct Settings {
        float amount = 0.5f;          // share of the noise magnitude removed; ≤ 0.01 is off, > 1 acts as 1
        float profileSeconds = 0.2f;  // length from the start of the take the noise is learned from
        float floorDb = -24.0f;       // lowest gain any bin gets
    };

    // Same sample rate and frame count, max(1, channels) channels; a copy of
    // the input when it is empty or the amount is 0.01 or less.
    AudioBuffer process(const AudioBuffer& input, const Settings& settings) const;
};

} // namespace oxa::dsp
