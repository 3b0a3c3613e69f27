#pragma once
// Windowed-sinc sample-rate conversion of whole buffers, for builds without
// libsoxr (Windows). Held to libsoxr's high quality: flat within 0.1 dB up to
// 0.9 × the lower Nyquist frequency, images and aliases at least 100 dB down
// from the lower Nyquist frequency on. Linear phase and no delay: output frame n
// is the input at time n ÷ targetRate, as libsoxr's one-shot conversion gives.
// Offline: allocates; never on the audio thread.

#include "audio/audio_buffer.h"

namespace oxa::dsp {

// The buffer converted to targetRate Hz, every channel, with
// round(frames × targetRate ÷ sampleRate) frames. Same contract as resampleTo.
AudioBuffer sincResampleTo(AudioBuffer buffer, int targetRate);

} // namespace oxa::dsp
