#pragma once
// Pieces the assistants share: storing a song analysis in the project,
// writing a processed render, and the status texts with their number
// formats. Pure functions: the assistants call them from their background
// work or their apply step.

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/audio_buffer.h"
#include "dsp/peak_strip.h"
#include "engine/asset_table.h"
#include "dsp/song_analysis.h"
#include "project/project_model.h"

namespace oxa {

using SharedPeaks = std::shared_ptr<const PeakStrip>;

// The song record gets the analysis' tempo, root, scale (2 minor, else 1) and
// key text; the project's tempo follows the analysis.
void storeSongAnalysis(Project& project, const dsp::SongAnalysis& analysis);

// A processed render written to the session's audio folder, not yet registered.
struct RenderedAsset {
    std::string id;           // made from the prefix, e.g. "tune_1a2b"
    std::string relativePath; // "audio/<id>.wav"
    SharedAudio audio;
    SharedPeaks peaks;
};

// Writes `audio` completely as a 32-bit float WAV named <new id>.wav in
// `sessionDir`/audio (through a temporary file that is renamed only once it
// is whole) and builds its summary; the file is listed in `createdFiles` so
// that a task that does not land removes it. A failed write throws and leaves
// no file behind. Registering it (role "render") is the caller's apply step.
RenderedAsset writeRenderAsset(const std::filesystem::path& sessionDir, const std::string& idPrefix,
                               AudioBuffer audio, std::vector<std::filesystem::path>& createdFiles);

// `value` in fixed notation with one decimal ("-20.0"), whatever the locale.
std::string fixedOneDecimal(double value);

std::string autoMasterStatus(float measuredLufs, float targetLufs, float makeupDb);
std::string autoTempoStatus(float bpm, const std::string& keyText);
// The tempo is rounded to a whole number of beats per minute.
std::string autoSingStatus(const std::string& keyText, float bpm);

} // namespace oxa
