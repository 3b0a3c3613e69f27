// Auto Tempo and Auto Sing: the backing track's tempo and key go into the
// song record; Auto Sing adds a synthesised guide vocal on its own track.

#include <algorithm>
#include <exception>

#include "dsp/effect_params.h"
#include "dsp/guide_vocal.h"
#include "dsp/song_analysis.h"
#include "project/project_file.h"
#include "session/assistant_support.h"
#include "session/session.h"

namespace oxa {

namespace {

constexpr const char* kNoKaraoke = "Import karaoke first";
constexpr const char* kSilentBacking = "no tempo or key found: the backing is silent";
constexpr const char* kAutoSingTrackName = "Auto Sing";

// The last track named "Auto Sing"; a new one (pop chain, a little more room
// and doubling) when there is none.
Track& autoSingTrack(Project& project) {
    for (auto it = project.tracks.rbegin(); it != project.tracks.rend(); ++it) {
        if (it->name == kAutoSingTrackName) return *it;
    }
    Track track;
    track.id = makeId("trk");
    track.name = kAutoSingTrackName;
    track.type = TrackType::Vocal;
    track.volumeDb = -4.0f;
    track.pan = 0.0f;
    track.fx = dsp::presetByName("pop");
    track.fx.reverbMix = 0.22f;
    track.fx.doubleMix = 0.3f;
    project.tracks.push_back(std::move(track));
    return project.tracks.back();
}

} // namespace

bool Session::autoTempo(std::string& err) {
    std::lock_guard<std::mutex> lock(mutex);
    const AudioBuffer* karaoke = SessionKaraoke(project, assetAudio);
    if (karaoke == nullptr) {
        err = kNoKaraoke;
        return false;
    }
    try {
        const dsp::SongAnalysis analysis = dsp::analyzeSong(*karaoke);
        if (dsp::foundNothing(analysis)) {
            err = kSilentBacking;
            return false;
        }
        storeSongAnalysis(project, analysis);
        // The song record changed only; the mixer's graph does not depend on it.
        if (!projectPath.empty()) saveProjectFile(projectPath, project);
        statusText = autoTempoStatus(analysis.bpm, analysis.keyName);
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

bool Session::autoSing(std::string& err) {
    std::lock_guard<std::mutex> lock(mutex);
    const AudioBuffer* karaoke = SessionKaraoke(project, assetAudio);
    if (karaoke == nullptr) {
        err = kNoKaraoke;
        return false;
    }
    try {
        const dsp::SongAnalysis analysis = dsp::analyzeSong(*karaoke);
        if (dsp::foundNothing(analysis)) {
            err = kSilentBacking;
            return false;
        }
        storeSongAnalysis(project, analysis);

        AudioBuffer guide = dsp::makeGuideVocal(*karaoke, analysis);
        const double lengthSec = static_cast<double>(guide.frames) / std::max(1, guide.sampleRate);
        const std::string assetId = addRenderAsset(*this, "sing", std::move(guide));

        Track& track = autoSingTrack(project);
        Clip clip;
        clip.id = makeId("clip");
        clip.assetId = assetId;
        clip.timelineStartSec = 0.0;
        clip.sourceOffsetSec = 0.0;
        clip.lengthSec = lengthSec;
        clip.fadeInSec = 0.02;
        clip.fadeOutSec = 0.08;
        clip.gainDb = 0.0f;
        // Earlier guides leave the track; their assets and files stay.
        track.clips.assign(1, clip);
        // The guide is already on the scale; the correction acts whenever the
        // offline vocal tools process this track.
        track.fx.pitchCorrect = true;
        track.fx.retune = 0.7f;
        track.fx.scale = project.song.scale;

        syncGraphLocked();
        if (!projectPath.empty()) saveProjectFile(projectPath, project);
        statusText = autoSingStatus(analysis.keyName, analysis.bpm);
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

} // namespace oxa
