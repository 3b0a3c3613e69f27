#pragma once
// One offline pass over a whole buffer (as a rule the backing track): tempo
// from the onset envelope, key from a histogram of detected pitch classes
// weighed against the major and minor key profiles, RMS level and peak.
// Pure functions; any thread; no failure paths.

#include <string>

#include "audio/audio_buffer.h"
#include "dsp/scale_type.h"

namespace oxa::dsp {

struct SongAnalysis {
    float bpm = 120.0f;                  // 70 … 168 when detected
    int rootMidi = 0;                    // key root as a pitch class 0–11 (0 = C)
    ScaleType scale = ScaleType::Major;  // Major or Minor, never Chromatic
    float rmsDb = -60.0f;
    float peak = 0.0f;                   // largest |sample|
    std::string keyName;                 // "F# minor"; empty for an empty buffer
};

SongAnalysis analyzeSong(const AudioBuffer& buffer);

// True when there was nothing to analyse: an empty buffer, or one whose peak
// stays below −80 dBFS. The tempo and key of such an analysis are the
// placeholders above, not findings, and must not be stored as the song's.
bool foundNothing(const SongAnalysis& analysis) noexcept;

// "C major", "Eb minor" …: root taken modulo 12 (negative roots wrap); every
// scale but Minor prints "major". The text lives in a thread-local buffer that
// stays valid until the same thread calls keyName again.
const char* keyName(int root, ScaleType scale);

// RMS of every sample in dB (−240 for digital silence, −90 for an empty buffer).
float rmsDbOf(const AudioBuffer& buffer);

} // namespace oxa::dsp
