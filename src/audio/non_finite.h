#pragma once
// Decoded audio is checked once where it enters the session: a NaN or an
// infinity in a file would otherwise poison every filter it passes through.

#include <cstddef>
#include <string>

#include "audio/audio_buffer.h"

namespace oxa {

// Replaces every NaN and ±infinity in `buffer` by 0 and returns how many it
// replaced. Any thread; allocates nothing.
std::size_t replaceNonFinite(AudioBuffer& buffer) noexcept;

// The status-line note for a file that held non-finite samples:
// "2 non-finite samples in take.wav replaced by silence"; "" for a count of 0.
std::string nonFiniteNote(std::size_t count, const std::string& fileName);

} // namespace oxa
