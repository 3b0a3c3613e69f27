#pragma once
// A synthesised guide voice that sings along with a backing track: every 512
// frames the track's pitch is detected, folded into A3 … E5 and snapped to the
// song's scale; a saw-and-sine voice with a 5.4 Hz vibrato glides towards it
// and follows the track's loudness. Over unvoiced hops it holds its pitch at
// 15 % of the level.

#include "audio/audio_buffer.h"
#include "dsp/song_analysis.h"

namespace oxa::dsp {

// Mono, with the song's sample rate and frame count (silence for an empty song).
// Pure; any thread.
AudioBuffer makeGuideVocal(const AudioBuffer& song, const SongAnalysis& analysis);

} // namespace oxa::dsp
