#pragma once
// Pieces the assistants share: storing a song analysis in the project,
// registering a processed render as a new asset, and the status texts with
// their number formats. Everything here runs on the user-interface thread
// with the session lock held by the calling assistant.

#include <string>

#include "audio/audio_buffer.h"
#include "dsp/song_analysis.h"
#include "project/project_model.h"

namespace oxa {

class Session;

// The song record gets the analysis' tempo, root, scale (2 minor, else 1) and
// key text; the project's tempo follows the analysis.
void storeSongAnalysis(Project& project, const dsp::SongAnalysis& analysis);

// Writes `audio` completely as a 32-bit float WAV named <new id>.wav in the
// session's audio folder (through a temporary file that is renamed only once
// it is whole), and only then registers it: decoded audio, a 2048-slice
// waveform summary and an asset with role "render". Returns the new id, made
// from `idPrefix`. A failed write throws and leaves neither a file nor any
// record behind.
std::string addRenderAsset(Session& session, const std::string& idPrefix, AudioBuffer audio);

// `value` in fixed notation with one decimal ("-20.0"), whatever the locale.
std::string fixedOneDecimal(double value);

std::string autoMasterStatus(float measuredLufs, float targetLufs, float makeupDb);
std::string autoTempoStatus(float bpm, const std::string& keyText);
// The tempo is rounded to a whole number of beats per minute.
std::string autoSingStatus(const std::string& keyText, float bpm);

} // namespace oxa
