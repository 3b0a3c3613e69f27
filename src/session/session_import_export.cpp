// Importing the user's backing track and exporting the master as 24-bit WAV,
// both as background tasks.
#include "session/session.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "audio/non_finite.h"
#include "audio/wav_file.h"
#include "base/file_io.h"
#include "dsp/resampler.h"
#include "base/number_text.h"
#include "engine/mixer_engine.h"
#include "project/project_file.h"
#include "project/song_reset.h"

namespace oxa {

bool Session::beginImportKaraoke(const std::filesystem::path& source, std::string& err) {
    return beginTask("Import", true, [this, source](TaskContext& context) -> TaskResult {
        RenderControl& control = *context.control;
        control.setSpan(0.0f, 0.3f);
        AudioBuffer buffer = readWav(source);
        // Checked before resampling, which would spread a NaN to its neighbours.
        const std::string repaired = nonFiniteNote(replaceNonFinite(buffer), pathToUtf8(source.filename()));
        control.step(1, 1);
        // The clip keeps the file's own duration; the decoded copy is
        // converted to the session's rate so it plays at its own pitch.
        const double lengthSec = static_cast<double>(buffer.frames) / std::max(1, buffer.sampleRate);
        buffer = dsp::resampleTo(std::move(buffer), context.sampleRate);
        control.setSpan(0.6f, 0.7f);
        auto peaks = std::make_shared<const PeakStrip>(PeakStrip::build(buffer, kPeakSlices));
        SharedAudio audio = shareAudio(std::move(buffer));
        control.step(1, 1);

        const std::filesystem::path target = context.sessionDir / "audio" / "karaoke.wav";
        std::error_code folderError;
        if (!createFolders(target.parent_path(), folderError))
            throw std::filesystem::filesystem_error("Cannot create folder", target.parent_path(), folderError);
        // Copied beside the target first; the rename into place happens in
        // the apply step, so a cancelled or failed import leaves the session's
        // karaoke.wav as it was. Importing the session's own karaoke.wav works too.
        const std::filesystem::path staged = target.parent_path() / ".karaoke.wav.import";
        context.createdFiles->push_back(staged);
        if (!copyFile(source, staged)) throw std::runtime_error("Cannot write " + pathToUtf8(target));
        control.step(1, 1);

        const std::string name = pathToUtf8(source.filename());
        return TaskResult{[this, staged, target, lengthSec, audio, peaks, name, repaired] {
                              // The previous backing stays, under a name of its own, for
                              // undo: its file moves aside when the new one takes its place.
                              const auto previous = std::find_if(project_.assets.begin(), project_.assets.end(),
                                                                 [](const AssetRef& a) { return a.id == "karaoke"; });
                              std::optional<AssetRef> kept;
                              std::filesystem::path keptFrom;
                              if (previous != project_.assets.end()) {
                                  kept = *previous;
                                  kept->id = makeId("karaoke");
                                  if (previous->relativePath == relAudio("karaoke.wav")) {
                                      kept->relativePath = relAudio(kept->id + ".wav");
                                      keptFrom = target;
                                      std::error_code moveError;
                                      std::error_code existsError;
                                      if (std::filesystem::exists(target, existsError) &&
                                          !renameFile(target, target.parent_path() / (kept->id + ".wav"), moveError))
                                          throw std::runtime_error("Cannot keep the previous backing " +
                                                                   pathToUtf8(target) + ": " + moveError.message());
                                  }
                              }
                              std::error_code renameError;
                              if (!renameFile(staged, target, renameError)) {
                                  if (!keptFrom.empty()) { // put the previous backing back
                                      std::error_code ignored;
                                      renameFile(target.parent_path() / (kept->id + ".wav"), target, ignored);
                                  }
                                  throw std::runtime_error("Cannot write " + pathToUtf8(target) + ": " +
                                                           renameError.message());
                              }
                              if (kept) moveAssetLocked("karaoke", *kept);
                              registerAssetLocked(AssetRef{"karaoke", relAudio("karaoke.wav"), "karaoke"}, audio,
                                                  peaks);

                              if (project_.tracks.empty()) {
                                  // A project without tracks gets the default set, keeping
                                  // everything else it holds (its name, assets, master, song).
                                  Project kept = std::move(project_);
                                  defaultTracksLocked();
                                  kept.tracks = std::move(project_.tracks);
                                  project_ = std::move(kept);
                              }
                              Clip clip;
                              clip.id = makeId("clip");
                              clip.assetId = "karaoke";
                              clip.lengthSec = lengthSec;
                              clip.fadeInSec = 0.01;
                              clip.fadeOutSec = 0.05;
                              // Only the old backing's clips go: a take recorded on this track stays.
                              auto& clips = project_.tracks[0].clips;
                              const std::string oldBacking = kept ? kept->id : std::string("karaoke");
                              std::erase_if(clips, [&](const Clip& c) { return c.assetId == oldBacking; });
                              // The project keeps no record of the previous backing once
                              // nothing plays it; the undo steps do.
                              const bool stillPlayed = std::any_of(
                                  project_.tracks.begin(), project_.tracks.end(), [&](const Track& t) {
                                      return std::any_of(t.clips.begin(), t.clips.end(),
                                                         [&](const Clip& c) { return c.assetId == oldBacking; });
                                  });
                              if (kept && !stillPlayed)
                                  std::erase_if(project_.assets, [&](const AssetRef& a) { return a.id == oldBacking; });
                              clips.insert(clips.begin(), clip);
                              project_.tracks[0].type = TrackType::Music;
                              if (resetSongForNewBacking(project_))
                                  selectedTrack_ = std::min<std::size_t>(selectedTrack_, project_.tracks.size() - 1);
                              statusText_ = "Imported karaoke: " + name + (repaired.empty() ? "" : "  \u2014 " + repaired);
                              changedLocked();
                          },
                          {}};
    }, err);
}

bool Session::importKaraoke(const std::filesystem::path& source, std::string& err) {
    return beginImportKaraoke(source, err) && waitForTask(err);
}

namespace {

// The mix of `project` rendered offline, checked for what an export needs.
MeterSnapshot renderExport(const Project& project, const AssetTable& audio, AudioBuffer& mix,
                           RenderControl& control) {
    MixerEngine offline;
    offline.prepare(project, 256);
    return offline.render(audio, mix, &control);
}

// Numbers with a decimal point whatever the user's locale.
std::string exportText(const MeterSnapshot& snapshot) {
    return "Exported 24-bit WAV  peak=" + fixedText(snapshot.peak, 6) + " LUFS=" + fixedText(snapshot.lufs, 6) +
           " TP=" + fixedText(snapshot.truePeakDb, 6);
}

} // namespace

namespace {

// The same file, judged by the folder it is in (which must exist) and its name.
std::filesystem::path comparable(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(file.parent_path(), error);
    return (error ? file.parent_path() : folder) / file.filename();
}

bool inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    const std::filesystem::path relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

// The project file, anything in the audio folder, and every file an asset
// refers to: an export over one of them would break the session.
bool Session::refuseExportOverOwnFilesLocked(const std::filesystem::path& target, std::string& err) const {
    if (sessionDir_.empty()) return false;
    const std::filesystem::path wanted = comparable(std::filesystem::absolute(target));
    bool own = wanted == comparable(std::filesystem::absolute(projectPath_)) ||
               inside(wanted, comparable(std::filesystem::absolute(sessionDir_ / "audio" / "x")).parent_path());
    for (const AssetRef& asset : project_.assets) {
        if (own) break;
        try {
            own = wanted == comparable(std::filesystem::absolute(resolveAssetPath(sessionDir_, asset.relativePath)));
        } catch (const std::exception&) {
            // A path that leaves the session is no file of the session's.
        }
    }
    if (!own) return false;
    err = "Cannot export over the session's own files: " + pathToUtf8(target);
    return true;
}

bool Session::beginExportMaster(const std::filesystem::path& target, std::string& err) {
    {
        std::lock_guard lock(mutex_);
        if (refuseExportOverOwnFilesLocked(target, err)) return false;
    }
    return beginTask("Export", false, [this, target](TaskContext& context) -> TaskResult {
        RenderControl& control = *context.control;
        control.setSpan(0.0f, 0.97f);
        AudioBuffer mix;
        const MeterSnapshot snapshot = renderExport(context.project, context.audio, mix, control);
        if (snapshot.nonFinite) throw std::runtime_error("Export failed: the mix produced non-finite samples");
        control.setSpan(0.97f, 1.0f);
        if (target.has_parent_path()) {
            std::error_code folderError;
            if (!createFolders(target.parent_path(), folderError))
                throw std::filesystem::filesystem_error("Cannot create folder", target.parent_path(), folderError);
        }
        control.step(0, 1);
        // Written beside the target and renamed into place (the file layer's
        // atomic replacement), so a failed export never leaves half a file and
        // keeps an earlier one intact.
        writeWavPcm24(target, mix);
        const std::string text = exportText(snapshot);
        return TaskResult{[this, text, snapshot] {
                              statusText_ = text;
                              lastExport_ = snapshot;
                          },
                          {}};
    }, err);
}

MeterSnapshot Session::exportMaster(const std::filesystem::path& target, std::string& err) {
    if (!beginExportMaster(target, err) || !waitForTask(err)) return MeterSnapshot{0.0f, -120.0f, -120.0f, 0, false, 0};
    std::lock_guard lock(mutex_);
    return lastExport_;
}

} // namespace oxa
