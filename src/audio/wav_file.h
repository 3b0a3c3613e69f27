#pragma once
// Whole-file WAV reading and writing. Runs on the user-interface thread (or any
// thread that owns the buffer); never on the audio thread.
//
// Reads 16/24-bit integer PCM and 32-bit float, plain or WAVE_FORMAT_EXTENSIBLE
// (by the sub-format its GUID names), skipping any other chunks (LIST/INFO, fact,
// odd-sized chunks with their pad byte). Writes the canonical 44-byte header only.
// Every failure is a std::runtime_error whose text starts with "WAV: ".
// A sample rate outside 8000 … 384000 Hz is refused ("WAV: unsupported sample
// rate N Hz"), before any sample is decoded.

#include "audio/audio_buffer.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace oxa {

// A file whose decoded samples (frames × channels × 4 bytes) would exceed
// the limit readWav was given; thrown before anything is allocated.
class WavTooLarge : public std::runtime_error {
public:
    WavTooLarge(const std::string& text, std::uint64_t decodedBytes)
        : std::runtime_error(text), decodedBytes(decodedBytes) {}
    std::uint64_t decodedBytes;
};

// Decodes the whole file. A data chunk that announces more bytes than the file holds
// yields the whole frames present (integer PCM) or throws "WAV: truncated float data"
// (float) before anything is allocated.
// A file whose decoded samples, counted from its header and the frames the
// file really holds, would take more than `maxDecodedBytes` throws
// WavTooLarge ("WAV: needs N MB of memory to decode") before any sample is read.
AudioBuffer readWav(const std::filesystem::path& path,
                    std::uint64_t maxDecodedBytes = std::numeric_limits<std::uint64_t>::max());

// Writes `buffer` as 24-bit PCM (exports): samples limited to -1..+1, scaled by
// 8388607, rounded to even, no dither. Replaces any existing file. Throws
// "WAV: cannot write " + path when the file cannot be created or a write fails.
void writeWavPcm24(const std::filesystem::path& path, const AudioBuffer& buffer);

// Writes `buffer` as 32-bit float, samples unchanged (everything the studio keeps).
void writeWavFloat32(const std::filesystem::path& path, const AudioBuffer& buffer);

} // namespace oxa
