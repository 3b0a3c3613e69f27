/*
 * Replaces NaN and infinite settings in a loaded project with usable values. Each track's volume
 * and pan and the click level go through dsp::finiteSetting with a default and a range. The master
 * floats go through a table of member pointers with their ranges, and a loop with a non-finite end
 * is switched off.
 */
#include "project/finite_settings.h"

#include <cmath>

namespace oxa {

namespace {

struct MasterLimits {
    float MasterSettings::*field;
    float low;
    float high;
};

// Only the eight floats listed here are checked; every other master field passes through
// finiteMaster unchanged.
constexpr MasterLimits kMasterLimits[] = {
    {&MasterSettings::limiterCeilingDb, -24.0f, 0.0f},
    {&MasterSettings::targetLufs, -36.0f, 0.0f},
    {&MasterSettings::lowShelfDb, -60.0f, 60.0f},
    {&MasterSettings::highShelfDb, -60.0f, 60.0f},
    {&MasterSettings::compThresholdDb, -60.0f, 0.0f},
    {&MasterSettings::compRatio, 1.0f, 20.0f},
    {&MasterSettings::makeupDb, -24.0f, 24.0f},
    {&MasterSettings::stereoWidth, 0.0f, 1.0f},
};

} // namespace

float finiteVolumeDb(float volumeDb) noexcept { return dsp::finiteSetting(volumeDb, 0.0f, -144.0f, 24.0f); }

float finitePan(float pan) noexcept { return dsp::finiteSetting(pan, 0.0f, -1.0f, 1.0f); }

MasterSettings finiteMaster(MasterSettings master) noexcept {
    // A default-built record, made once, supplies the NaN replacement for each field.
    static const MasterSettings kDefaults;
    for (const MasterLimits& limits : kMasterLimits)
        master.*limits.field =
            dsp::finiteSetting(master.*limits.field, kDefaults.*limits.field, limits.low, limits.high);
    return master;
}

void makeSettingsFinite(Project& project) noexcept {
    for (Track& track : project.tracks) {
        track.volumeDb = finiteVolumeDb(track.volumeDb);
        track.pan = finitePan(track.pan);
        track.fx = dsp::finiteParams(track.fx);
    }
    project.master = finiteMaster(project.master);
    project.click.levelDb = dsp::finiteSetting(project.click.levelDb, ClickSettings{}.levelDb, -60.0f, 0.0f);
    // A loop without a finite range is no loop.
    if (!std::isfinite(project.loopStartSec) || !std::isfinite(project.loopEndSec)) {
        // Both ends are reset even when only one of them is not finite.
        project.loopStartSec = 0.0;
        project.loopEndSec = 0.0;
        project.loopOn = false;
    }
}

} // namespace oxa
