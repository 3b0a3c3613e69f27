// Auto Mix and Auto Master: levels, pans, presets and master settings from
// simple measurements.

#include <algorithm>
#include <exception>

#include "dsp/effect_params.h"
#include "dsp/song_analysis.h"
#include "engine/auto_master_math.h"
#include "engine/mixer_engine.h"
#include "session/assistant_support.h"
#include "session/session.h"

namespace oxa {

namespace {

// Vocal tracks fan out: slightly left, slightly right, then nearer the centre.
constexpr float kVocalPans[4] = {-0.18f, 0.18f, -0.08f, 0.08f};

// RMS of the first clip's whole asset, or -60 dB when there is nothing decoded.
float measuredLevelDb(const AssetTable& audio, const Track& track) {
    if (track.clips.empty()) return -60.0f;
    const auto found = audio.find(track.clips.front().assetId);
    if (found == audio.end() || !found->second) return -60.0f;
    return dsp::rmsDbOf(*found->second);
}

// The settings Auto Mix gives each track and the master, from measurements of `project`.
void mixSettings(Project& project, const AssetTable& audio) {
    std::size_t vocalCount = 0;
    for (Track& track : project.tracks) {
        const float targetDb = track.type == TrackType::Music ? -18.0f : -14.0f;
        // The current fader is part of the sum: every run moves it again.
        track.volumeDb = std::clamp(track.volumeDb + (targetDb - measuredLevelDb(audio, track)), -18.0f, 8.0f);
        if (track.type == TrackType::Vocal && track.clips.empty()) track.volumeDb = -6.0f;
        if (track.type == TrackType::Music) {
            track.pan = 0.0f;
            track.fx = dsp::presetByName("dry");
        } else if (track.type == TrackType::Vocal) {
            track.pan = kVocalPans[vocalCount % 4];
            track.fx = dsp::presetByName("pop");
            ++vocalCount;
        }
        // a bus keeps its pan and effects
    }
    project.master.limiterEnabled = true;
    project.master.limiterCeilingDb = -1.0f;
    project.master.compThresholdDb = -14.0f;
    project.master.compRatio = 2.4f;
}

} // namespace

bool Session::beginAutoMix(std::string& err) {
    return beginTask("Auto Mix", true, [this](TaskContext& context) -> TaskResult {
        Project mixed = context.project;
        mixSettings(mixed, context.audio);
        context.control->step(1, 1);
        return TaskResult{[this, mixed] {
                              // Tracks are matched by id: one added meanwhile keeps its settings.
                              for (Track& track : project_.tracks) {
                                  for (const Track& set : mixed.tracks) {
                                      if (set.id != track.id) continue;
                                      track.volumeDb = set.volumeDb;
                                      track.pan = set.pan;
                                      track.fx = set.fx;
                                  }
                              }
                              project_.master = mixed.master;
                              statusText_ = "Auto Mix  \u2014 vocal/music balance, pan, pop vocal chain, master limiter";
                              changedLocked();
                          },
                          {}};
    }, err);
}

bool Session::autoMix(std::string& err) { return beginAutoMix(err) && waitForTask(err); }

bool Session::beginAutoMaster(std::string& err) {
    return beginTask("Auto Master", true, [this](TaskContext& context) -> TaskResult {
        const AutoMasterResult result = autoMasterSettings(context.project, context.audio, context.control);
        return TaskResult{[this, result] {
                              project_.master = result.master;
                              statusText_ = autoMasterStatus(result.mixLufs, result.master.targetLufs,
                                                             result.master.makeupDb);
                              changedLocked();
                          },
                          {}};
    }, err);
}

bool Session::autoMaster(std::string& err) { return beginAutoMaster(err) && waitForTask(err); }

} // namespace oxa
