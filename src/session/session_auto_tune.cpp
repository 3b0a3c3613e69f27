// Auto Tune and "Pitch + NR": processed copies of the vocal takes.
//
// Each processed clip gets a new "tune" render asset and is re-pointed to it;
// the dry take stays registered and on disk. The corrector snaps to the key
// stored in the song record, so Auto Tune corrects to the key it announces.

#include <exception>

#include "dsp/song_analysis.h"
#include "engine/offline_vocal_tools.h"
#include "project/project_file.h"
#include "session/assistant_support.h"
#include "session/session.h"

namespace oxa {

namespace {

// Processes one clip's audio with `fx` into a new render and points the clip
// at it. A clip whose asset is not decoded is skipped (false).
bool processClipLocked(Session& session, Clip& clip, const dsp::EffectParams& fx) {
    const auto found = session.assetAudio.find(clip.assetId);
    if (found == session.assetAudio.end() || !found->second) return false;
    AudioBuffer processed = applyOfflineVocalTools(*found->second, fx, session.project.song.rootMidi);
    clip.assetId = addRenderAsset(session, "tune", std::move(processed));
    return true;
}

} // namespace

bool Session::autoTune(std::string& err) {
    std::lock_guard<std::mutex> lock(mutex);
    try {
        const AudioBuffer* karaoke = SessionKaraoke(project, assetAudio);
        // Without a backing track the defaults stand: 120 BPM, C, major, no key text.
        const dsp::SongAnalysis analysis = karaoke != nullptr ? dsp::analyzeSong(*karaoke) : dsp::SongAnalysis{};
        storeSongAnalysis(project, analysis);
        const int scale = analysis.scale == dsp::ScaleType::Minor ? 2 : 1;

        int processedClips = 0;
        for (std::size_t i = 0; i < project.tracks.size(); ++i) {
            Track& track = project.tracks[i];
            if (track.type != TrackType::Vocal || track.clips.empty()) continue;
            track.fx.pitchCorrect = true;
            track.fx.retune = 0.82f;
            track.fx.scale = scale;
            mixer.setTrackFx(i, track.fx);
            // The track's other settings (noise reduction, transposition) apply too.
            for (Clip& clip : track.clips) {
                if (processClipLocked(*this, clip, track.fx)) ++processedClips;
            }
        }

        syncGraphLocked();
        if (!projectPath.empty()) saveProjectFile(projectPath, project);
        statusText = processedClips > 0
                         ? "Auto Tune  key " + analysis.keyName + "  \u2014 vocals snapped to scale"
                         : "Key " + analysis.keyName + "  \u2014 record a vocal, then Auto Tune";
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

bool Session::applyOfflinePitchAndNr(std::size_t track, std::string& err) {
    std::lock_guard<std::mutex> lock(mutex);
    if (track >= project.tracks.size()) {
        err = "No track";
        return false;
    }
    try {
        Track& target = project.tracks[track];
        // A copy: the settings stay what they were when the command started.
        const dsp::EffectParams fx = target.fx;
        for (Clip& clip : target.clips) processClipLocked(*this, clip, fx);
        syncGraphLocked();
        // Without a session folder the save fails and says so.
        saveProjectFile(projectPath, project);
        statusText = "Offline pitch/NR applied (dry takes kept on disk).";
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

} // namespace oxa
