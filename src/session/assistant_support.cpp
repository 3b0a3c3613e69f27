#include "session/assistant_support.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "audio/non_finite.h"
#include "audio/wav_file.h"
#include "dsp/peak_strip.h"
#include "engine/asset_table.h"
#include "project/project_model.h"

namespace oxa {

void storeSongAnalysis(Project& project, const dsp::SongAnalysis& analysis) {
    project.song.bpm = analysis.bpm;
    project.song.rootMidi = analysis.rootMidi;
    project.song.scale = analysis.scale == dsp::ScaleType::Minor ? 2 : 1;
    project.song.keyName = analysis.keyName;
    project.tempoBpm = analysis.bpm;
}

RenderedAsset writeRenderAsset(const std::filesystem::path& sessionDir, const std::string& idPrefix,
                               AudioBuffer audio, std::vector<std::filesystem::path>& createdFiles) {
    // Without a session folder the file would land wherever the program
    // happens to run.
    if (sessionDir.empty()) throw std::runtime_error("No session folder");

    const std::string id = makeId(idPrefix);
    const std::string fileName = id + ".wav";
    const std::filesystem::path file = sessionDir / "audio" / fileName;

    // writeWavFloat32 replaces the file atomically: the render gets its final
    // name only once it is whole, so no asset ever points at half a render.
    replaceNonFinite(audio); // a failed computation never reaches the mix
    createdFiles.push_back(file);
    writeWavFloat32(file, audio);

    RenderedAsset rendered;
    rendered.id = id;
    rendered.relativePath = "audio/" + fileName;
    rendered.peaks = std::make_shared<const PeakStrip>(PeakStrip::build(audio, kPeakSlices));
    rendered.audio = shareAudio(std::move(audio));
    return rendered;
}

std::string fixedOneDecimal(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, result.ptr);
}

std::string autoMasterStatus(float measuredLufs, float targetLufs, float makeupDb) {
    return "Auto Master  LUFS " + fixedOneDecimal(measuredLufs) + " -> target " + fixedOneDecimal(targetLufs) +
           "  makeup " + fixedOneDecimal(makeupDb) + " dB  limiter on";
}

std::string autoTempoStatus(float bpm, const std::string& keyText) {
    return "Auto Tempo  " + fixedOneDecimal(bpm) + " BPM   key " + keyText;
}

std::string autoSingStatus(const std::string& keyText, float bpm) {
    const long wholeBpm = static_cast<long>(static_cast<double>(bpm) + 0.5);
    return "Auto Sing  \u2014 guide vocal in " + keyText + " at " + std::to_string(wholeBpm) + " BPM  (press Play)";
}

} // namespace oxa
