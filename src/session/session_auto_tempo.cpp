// Auto Tempo and Auto Sing: the backing track's tempo and key go into the
// song record; Auto Sing adds a synthesised guide vocal on its own track.

#include <algorithm>
#include <exception>

#include "dsp/effect_params.h"
#include "dsp/guide_vocal.h"
#include "dsp/song_analysis.h"
#include <stdexcept>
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

bool Session::beginAutoTempo(std::string& err) {
    {
        std::lock_guard lock(mutex_);
        if (SessionKaraoke(project_, assetAudio_) == nullptr) {
            err = kNoKaraoke;
            return false;
        }
    }
    return beginTask("Auto Tempo", true, [this](TaskContext& context) -> TaskResult {
        const AudioBuffer* karaoke = SessionKaraoke(context.project, context.audio);
        if (karaoke == nullptr) throw std::runtime_error(kNoKaraoke);
        const dsp::SongAnalysis analysis = dsp::analyzeSong(*karaoke);
        if (dsp::foundNothing(analysis)) throw std::runtime_error(kSilentBacking);
        context.control->step(1, 1);
        return TaskResult{[this, analysis] {
                              storeSongAnalysis(project_, analysis);
                              statusText_ = autoTempoStatus(analysis.bpm, analysis.keyName);
                              // The song record changed only; the engine does not depend on it.
                              projectDirty_ = true;
                              publishSceneLocked();
                          },
                          {}};
    }, err);
}

bool Session::autoTempo(std::string& err) { return beginAutoTempo(err) && waitForTask(err); }

bool Session::beginAutoSing(std::string& err) {
    {
        std::lock_guard lock(mutex_);
        if (SessionKaraoke(project_, assetAudio_) == nullptr) {
            err = kNoKaraoke;
            return false;
        }
    }
    return beginTask("Auto Sing", true, [this](TaskContext& context) -> TaskResult {
        const AudioBuffer* karaoke = SessionKaraoke(context.project, context.audio);
        if (karaoke == nullptr) throw std::runtime_error(kNoKaraoke);
        context.control->setSpan(0.0f, 0.3f);
        const dsp::SongAnalysis analysis = dsp::analyzeSong(*karaoke);
        if (dsp::foundNothing(analysis)) throw std::runtime_error(kSilentBacking);
        context.control->step(1, 1);
        context.control->setSpan(0.3f, 0.9f);
        AudioBuffer guide = dsp::makeGuideVocal(*karaoke, analysis);
        context.control->step(1, 1);
        const double lengthSec = static_cast<double>(guide.frames) / std::max(1, guide.sampleRate);
        RenderedAsset render = writeRenderAsset(context.sessionDir, "sing", std::move(guide), *context.createdFiles);
        return TaskResult{[this, analysis, render, lengthSec] {
                              storeSongAnalysis(project_, analysis);
                              registerRenderLocked(render);
                              Track& track = autoSingTrack(project_);
                              Clip clip;
                              clip.id = makeId("clip");
                              clip.assetId = render.id;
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
                              track.fx.scale = project_.song.scale;
                              statusText_ = autoSingStatus(analysis.keyName, analysis.bpm);
                              changedLocked();
                          },
                          {}};
    }, err);
}

bool Session::autoSing(std::string& err) { return beginAutoSing(err) && waitForTask(err); }

} // namespace oxa
