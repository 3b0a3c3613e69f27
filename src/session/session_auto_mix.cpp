// Auto Mix and Auto Master: levels, pans, presets and master settings from
// simple measurements.

#include <algorithm>
#include <exception>

#include "dsp/effect_params.h"
#include "dsp/song_analysis.h"
#include "engine/auto_master_math.h"
#include "engine/mixer_engine.h"
#include "project/project_file.h"
#include "session/assistant_support.h"
#include "session/session.h"

namespace oxa {

namespace {

// Vocal tracks fan out: slightly left, slightly right, then nearer the centre.
constexpr float kVocalPans[4] = {-0.18f, 0.18f, -0.08f, 0.08f};

// RMS of the first clip's whole asset, or -60 dB when there is nothing decoded.
float measuredLevelDb(const Session& session, const Track& track) {
    if (track.clips.empty()) return -60.0f;
    const auto found = session.assetAudio.find(track.clips.front().assetId);
    if (found == session.assetAudio.end() || !found->second) return -60.0f;
    return dsp::rmsDbOf(*found->second);
}

} // namespace

bool Session::autoMix(std::string& err) {
    std::lock_guard<std::mutex> lock(mutex);
    try {
        std::size_t vocalCount = 0;
        for (std::size_t i = 0; i < project.tracks.size(); ++i) {
            Track& track = project.tracks[i];
            const float targetDb = track.type == TrackType::Music ? -18.0f : -14.0f;
            // The current fader is part of the sum: every run moves it again.
            track.volumeDb = std::clamp(track.volumeDb + (targetDb - measuredLevelDb(*this, track)), -18.0f, 8.0f);
            if (track.type == TrackType::Vocal && track.clips.empty()) track.volumeDb = -6.0f;
            mixer.setTrackVolume(i, track.volumeDb);

            if (track.type == TrackType::Music) {
                track.pan = 0.0f;
                track.fx = dsp::presetByName("dry");
            } else if (track.type == TrackType::Vocal) {
                track.pan = kVocalPans[vocalCount % 4];
                track.fx = dsp::presetByName("pop");
                ++vocalCount;
            } else {
                continue; // a bus keeps its pan and effects
            }
            mixer.setTrackPan(i, track.pan);
            mixer.setTrackFx(i, track.fx);
        }

        project.master.limiterEnabled = true;
        project.master.limiterCeilingDb = -1.0f;
        project.master.compThresholdDb = -14.0f;
        project.master.compRatio = 2.4f;
        mixer.setMaster(project.master);
        syncGraphLocked();
        if (!projectPath.empty()) saveProjectFile(projectPath, project);
        statusText = "Auto Mix  \u2014 vocal/music balance, pan, pop vocal chain, master limiter";
        return true;
    } catch (const std::exception& e) {
        // Only the save can fail; every setting made above stays in effect.
        err = e.what();
        return false;
    }
}

bool Session::autoMaster(std::string& err) {
    std::lock_guard<std::mutex> lock(mutex);
    try {
        const AutoMasterResult result = autoMasterSettings(project, assetAudio);
        project.master = result.master;
        mixer.setMaster(project.master);
        syncGraphLocked();
        if (!projectPath.empty()) saveProjectFile(projectPath, project);
        statusText = autoMasterStatus(result.mixLufs, project.master.targetLufs, project.master.makeupDb);
        return true;
    } catch (const std::exception& e) {
        err = e.what();
        return false;
    }
}

} // namespace oxa
