#pragma once
// Sample-rate conversion of whole buffers (libsoxr, high quality; where there
// is no libsoxr, the windowed-sinc resampler of sinc_resampler.h), so that
// audio recorded at one rate plays at its own speed and pitch in a session
// running at another. Offline: allocates; never on the audio thread.

#include "audio/audio_buffer.h"

namespace oxa::dsp {

// The buffer converted to targetRate Hz, every channel, with
// round(frames × targetRate ÷ sampleRate) frames. A buffer already at that
// rate (or empty) comes back unchanged. Both rates must lie within
// kMinSampleRateHz … kMaxSampleRateHz, so the result holds at most 48 times
// the samples of the input. Throws std::runtime_error ("Resample: " + reason)
// for any other rate or a failure inside the library.
AudioBuffer resampleTo(AudioBuffer buffer, int targetRate);

} // namespace oxa::dsp
