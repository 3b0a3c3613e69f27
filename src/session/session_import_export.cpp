// Importing the user's backing track and exporting the master as 24-bit WAV.
#include "session/session.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "audio/non_finite.h"
#include "audio/wav_file.h"
#include "base/file_io.h"
#include "engine/mixer_engine.h"
#include "project/project_file.h"
#include "project/song_reset.h"

namespace oxa {

namespace {
constexpr int kPeakSlices = 2048;
}

bool Session::importKaraoke(const std::filesystem::path& source, std::string& err) {
    std::lock_guard lock(mutex);
    try {
        AudioBuffer buffer = readWav(source);
        const std::string repaired = nonFiniteNote(replaceNonFinite(buffer), pathToUtf8(source.filename()));
        // The clip keeps the file's own duration; the decoded copy is
        // converted to the session's rate so it plays at its own pitch.
        const double lengthSec = static_cast<double>(buffer.frames) / std::max(1, buffer.sampleRate);
        buffer = toSessionRate(std::move(buffer));

        const std::filesystem::path target = sessionDir / "audio" / "karaoke.wav";
        std::error_code folderError;
        if (!createFolders(target.parent_path(), folderError))
            throw std::filesystem::filesystem_error("Cannot create folder", target.parent_path(), folderError);
        // Copied beside the target and renamed into place (the file layer's
        // atomic replacement): a failed copy never leaves a broken karaoke.wav
        // behind (a previous import may still be the registered one). Importing
        // the session's own karaoke.wav works too.
        if (!copyFile(source, target)) throw std::runtime_error("Cannot write " + pathToUtf8(target));

        peaks["karaoke"] = PeakStrip::build(buffer, kPeakSlices);
        assetAudio["karaoke"] = shareAudio(std::move(buffer));
        std::erase_if(project.assets, [](const AssetRef& a) { return a.id == "karaoke"; });
        project.assets.push_back(AssetRef{"karaoke", relAudio("karaoke.wav"), "karaoke"});
        std::erase(missingAssets, relAudio("karaoke.wav"));

        if (project.tracks.empty()) {
            // A project without tracks gets the default set, keeping
            // everything else it holds (its name, assets, master, song).
            Project kept = std::move(project);
            defaultTracks();
            kept.tracks = std::move(project.tracks);
            project = std::move(kept);
        }
        Clip clip;
        clip.id = makeId("clip");
        clip.assetId = "karaoke";
        clip.lengthSec = lengthSec;
        clip.fadeInSec = 0.01;
        clip.fadeOutSec = 0.05;
        project.tracks[0].clips = {clip};
        project.tracks[0].type = TrackType::Music;
        if (resetSongForNewBacking(project)) selectedTrack = std::min<std::size_t>(selectedTrack, project.tracks.size() - 1);

        syncGraphLocked();
        saveProjectFile(projectPath, project);
        statusText = "Imported karaoke: " + pathToUtf8(source.filename()) + (repaired.empty() ? "" : "  \u2014 " + repaired);
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

MeterSnapshot Session::exportMaster(const std::filesystem::path& target, std::string& err) {
    std::lock_guard lock(mutex);
    try {
        MixerEngine offline;
        offline.prepare(project, 256);
        AudioBuffer mix;
        const MeterSnapshot snapshot = offline.render(assetAudio, mix);
        if (snapshot.nonFinite) throw std::runtime_error("Export failed: the mix produced non-finite samples");

        if (target.has_parent_path()) {
            std::error_code folderError;
            if (!createFolders(target.parent_path(), folderError))
                throw std::filesystem::filesystem_error("Cannot create folder", target.parent_path(), folderError);
        }
        // Written beside the target and renamed into place (the file layer's
        // atomic replacement), so a failed export never leaves half a file and
        // keeps an earlier one intact.
        writeWavPcm24(target, mix);

        char text[128];
        std::snprintf(text, sizeof text, "Exported 24-bit WAV  peak=%f LUFS=%f TP=%f", static_cast<double>(snapshot.peak),
                      static_cast<double>(snapshot.lufs), static_cast<double>(snapshot.truePeakDb));
        statusText = text;
        return snapshot;
    } catch (const std::exception& e) {
        err = e.what();
        return MeterSnapshot{0.0f, -120.0f, -120.0f, 0, false, 0};
    }
}

} // namespace oxa
