#pragma once
// Completing a WAV file whose writer was cut off (a crash or a kill during a
// take): the header sizes are set from the file's length. Not for the audio thread.

#include <cstdint>
#include <filesystem>

namespace oxa {

// The file must start with the canonical 44-byte header that the studio's
// writers produce. Sets the data size to the whole frames present after the
// header (at most what a header can state) and the RIFF size to match; a
// trailing partial frame is cut off. Returns the frame count. Throws
// "WAV: cannot repair " + path when the file cannot be read, is not such a
// file, or cannot be written.
std::uint64_t completeWavHeader(const std::filesystem::path& path);

} // namespace oxa
