#include "engine/auto_master_math.h"

#include <algorithm>
#include <cmath>

#include "engine/mixer_engine.h"

namespace oxa {

namespace {

constexpr float kLoudnessToleranceLu = 0.05f;
constexpr int kMaxMakeupSteps = 8;
constexpr int kMaxCeilingSteps = 4;

struct Measured {
    float lufs = -120.0f;
    float truePeakDb = -120.0f;
};

// Each render reports into the next part of the progress bar: the first one
// the first half, each later one half of what is left (how many follow is
// not known ahead).
Measured renderWith(const Project& base, const MasterSettings& master, const AssetTable& assets, int& renders,
                    RenderControl* control) {
    Project project = base;
    project.master = master;
    MixerEngine engine;
    engine.prepare(project, 256);
    AudioBuffer mix;
    if (control) {
        const float from = 1.0f - std::pow(0.5f, static_cast<float>(renders));
        const float to = 1.0f - std::pow(0.5f, static_cast<float>(renders + 1));
        control->setSpan(from, to);
    }
    const MeterSnapshot m = engine.render(assets, mix, control);
    ++renders;
    return {m.lufs, m.truePeakDb};
}

float clampMakeup(float db) { return std::clamp(db, kAutoMasterMinMakeupDb, kAutoMasterMaxMakeupDb); }

} // namespace

AutoMasterResult autoMasterSettings(const Project& project, const AssetTable& assets, RenderControl* control) {
    AutoMasterResult result;
    MasterSettings master = project.master;
    master.limiterEnabled = true;
    master.limiterCeilingDb = -1.0f;
    master.highShelfDb = 1.2f;
    master.compThresholdDb = -10.0f;
    master.compRatio = 2.6f;
    master.stereoWidth = 0.18f;
    master.makeupDb = 0.0f;
    const float target = std::isfinite(master.targetLufs) ? master.targetLufs : -14.0f;

    Measured now = renderWith(project, master, assets, result.renders, control);
    result.mixLufs = now.lufs;
    if (now.lufs <= -119.0f) { // silence: nothing to bring up
        result.master = master;
        result.masteredLufs = now.lufs;
        result.truePeakDb = now.truePeakDb;
        return result;
    }

    for (int ceilingStep = 0; ceilingStep < kMaxCeilingSteps; ++ceilingStep) {
        // Secant steps on make-up → loudness, starting from a unit slope.
        float previousMakeup = master.makeupDb;
        float previousLufs = now.lufs;
        float makeup = clampMakeup(master.makeupDb + (target - now.lufs));
        for (int step = 0; step < kMaxMakeupSteps; ++step) {
            if (std::fabs(makeup - master.makeupDb) < 1e-4f && step > 0) break; // pinned at a range end
            master.makeupDb = makeup;
            now = renderWith(project, master, assets, result.renders, control);
            if (std::fabs(target - now.lufs) <= kLoudnessToleranceLu) break;
            const float moved = makeup - previousMakeup;
            float slope = std::fabs(moved) > 1e-4f ? (now.lufs - previousLufs) / moved : 1.0f;
            // A limiter working hard flattens the curve; keep the step sane.
            if (!std::isfinite(slope) || slope < 0.05f) slope = 0.05f;
            slope = std::min(slope, 1.5f);
            previousMakeup = makeup;
            previousLufs = now.lufs;
            makeup = clampMakeup(makeup + (target - now.lufs) / slope);
        }
        if (now.truePeakDb <= kAutoMasterTruePeakDb) break;
        master.limiterCeilingDb -= now.truePeakDb - kAutoMasterTruePeakDb + 0.05f;
        now = renderWith(project, master, assets, result.renders, control);
    }
    result.master = master;
    result.masteredLufs = now.lufs;
    result.truePeakDb = now.truePeakDb;
    return result;
}

} // namespace oxa
