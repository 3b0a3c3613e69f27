#pragma once
// One offline pass over a whole buffer (as a rule the backing track): tempo,
// key, RMS level and peak. Pure functions; any thread; no failure paths.
//
// The mix is folded to mono and decimated to about 12 kHz. Tempo: an
// onset-strength envelope (half-wave rectified spectral flux of the
// log-compressed spectrum, 10.7 ms hop), its autocorrelation weighed by a
// log-normal tempo prior around 120 BPM, and between the octave-related
// candidates the slower one when the faster one's every other beat is much
// weaker (eighth notes between the beats, not beats). Key: a chroma profile
// (the spectrum from 65 Hz to 2 kHz folded to the twelve pitch classes, every
// frame normalised, the bass range counted once more) correlated with the
// Krumhansl–Kessler major and minor profiles in all twelve rotations.

#include <string>

#include "audio/audio_buffer.h"
#include "dsp/scale_type.h"

namespace oxa::dsp {

struct SongAnalysis {
    float bpm = 120.0f;                  // 57 … 190 when detected; 120 when not
    int rootMidi = 0;                    // key root as a pitch class 0–11 (0 = C)
    ScaleType scale = ScaleType::Major;  // Major or Minor, never Chromatic
    float rmsDb = -60.0f;
    float peak = 0.0f;                   // largest |sample|
    std::string keyName;                 // "F# minor"; empty for an empty buffer
    // 0 when not detected (silence, DC, too short), else the strength of the
    // winner: the tempo's normalised autocorrelation, the key's profile correlation.
    float tempoConfidence = 0.0f;
    float keyConfidence = 0.0f;
};

// A buffer without rhythm or pitch (silence, DC, under 2 s) reads 120 BPM,
// C major, with zero confidences.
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
