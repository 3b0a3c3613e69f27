#pragma once
// Random commands for the undo tests: every kind of change a user can make.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "dsp/effect_params.h"
#include "session/session.h"

namespace oxa::test {

// One random command on `session`: the kinds a user can give, a take among
// them (`sing` brings the take its input, through processAudio).
// Returns which kind of command it gave (for the failure message).
inline int randomCommand(Session& session, std::mt19937& random, const std::function<void()>& sing) {
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(std::max(1, n))); };
    const auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const Project project = session.project();
    const auto trackCount = static_cast<int>(project.tracks.size());
    const std::size_t track = static_cast<std::size_t>(pick(trackCount));
    // A random clip selected on a random track, when the track has one.
    const auto selectSome = [&]() -> const Clip* {
        if (trackCount == 0 || project.tracks[track].clips.empty()) return nullptr;
        const auto& clips = project.tracks[track].clips;
        const Clip& clip = clips[static_cast<std::size_t>(pick(static_cast<int>(clips.size())))];
        session.selectClip(track, clip.id);
        return &clip;
    };
    std::string err;
    const int kind = pick(18);
    switch (kind) {
    case 0:
        if (const Clip* clip = selectSome()) {
            session.seekSeconds(clip->timelineStartSec + real(0.0, clip->lengthSec));
            session.splitAtPlayhead();
        }
        break;
    case 1:
        if (pick(3) == 0 && selectSome()) session.deleteSelectedClip();
        break;
    case 2:
        if (selectSome()) session.moveSelectedClip(real(0.0, 30.0));
        break;
    case 3:
        if (const Clip* clip = selectSome()) session.trimSelectedClip(real(0.0, 0.5), real(0.1, clip->lengthSec + 1.0));
        break;
    case 4: session.setTrackVolume(track, static_cast<float>(real(-30.0, 6.0))); break;
    case 5: session.setTrackPan(track, static_cast<float>(real(-1.0, 1.0))); break;
    case 6: session.toggleMute(track); break;
    case 7: session.toggleSolo(track); break;
    case 8: {
        if (trackCount == 0) break;
        dsp::EffectParams fx = project.tracks[track].fx;
        fx.reverbMix = static_cast<float>(real(0.0, 0.6));
        fx.delayMix = pick(2) == 0 ? 0.0f : static_cast<float>(real(0.0, 0.4));
        session.setTrackFx(track, fx);
        break;
    }
    case 9: session.applyPreset(track, pick(2) == 0 ? "dry" : "vocal_studio"); break;
    case 10: {
        MasterSettings master = project.master;
        master.makeupDb = static_cast<float>(real(-3.0, 3.0));
        session.setMaster(master);
        break;
    }
    case 11:
        if (trackCount < 8) session.addVocalTrack();
        break;
    case 12:
        if (trackCount > 2 && pick(2) == 0) session.removeTrack(static_cast<std::size_t>(1 + pick(trackCount - 1)));
        break;
    case 13: session.armTrack(track); break;
    case 16: session.toggleMonitor(track); break;
    case 17: // the loop: a range dragged on the ruler (maybe too short), or the toggle
        if (pick(2) == 0) session.setLoopRange(real(0.0, 8.0), real(0.0, 8.0), err);
        else session.toggleLoop(err);
        break;
    case 14:
        if (pick(40) == 0 && session.recordTargetIndex() >= 0) { // a take
            session.seekSeconds(real(0.0, 10.0));
            if (session.startRecording(err)) {
                sing();
                EXPECT_TRUE(session.stopRecording(err)) << err;
            }
        }
        break;
    case 15: { // a fader drag: one step however many moves
        session.beginGesture();
        for (int move = 0; move < 5; ++move) session.setTrackVolume(track, static_cast<float>(real(-20.0, 0.0)));
        session.endGesture();
        break;
    }
    default: break;
    }
    return kind;
}

} // namespace oxa::test
