#pragma once
// The demo backing bed a new session starts with: a four-chord loop of sine
// pads (C, F, G, C; two seconds each) with a soft 55 Hz kick on every beat at
// 120 BPM. The chords loop every 8 seconds (the pad frequencies are not
// whole multiples of 1/8 Hz, so the samples themselves do not repeat).

#include "audio/audio_buffer.h"

namespace oxa {

// A stereo buffer of max(sampleRate, trunc(lengthSec × sampleRate)) frames.
// Pure function; single-precision maths; the right channel is 1.04/0.96 × the left.
AudioBuffer makeDemoKaraoke(int sampleRate, float lengthSec);

} // namespace oxa
