#pragma once
// Auto Master's arithmetic: the master settings under which the mastered mix
// measures the loudness target, with the limiter as a true-peak bound.
//
// The shape of the master (high shelf, bus compressor, width, limiter on) is
// fixed; the make-up gain and the limiter ceiling are found by rendering the
// whole mix through the master chain. The mix is measured first without any
// make-up; the make-up is then refined by the secant method on renders of the
// mastered mix (the compressor and the limiter make the relation non-linear)
// until the render measures the target within 0.05 LU. When the render's true
// peak lies above −1.4 dBTP, the ceiling moves down by the excess and the
// make-up is refined again. The bound is −1 dBTP with 0.4 dB of room: 4×
// oversampling filters differ in how they rebuild content near 20 kHz, and
// on cymbal-like bursts other meters (ffmpeg's) read up to 0.3 dB higher.
//
// The result depends on the project's tracks, assets, low shelf and target
// only, never on the make-up or ceiling in force, so pressing Auto Master a
// second time changes nothing. Renders on the caller's thread (and the render
// pool); takes a few full renders. Any thread, with its own snapshot.

#include "engine/asset_table.h"
#include "engine/render_control.h"
#include "project/project_model.h"

namespace oxa {

struct AutoMasterResult {
    MasterSettings master;          // the settings to apply
    float mixLufs = -120.0f;        // the mix through the master chain without make-up
    float masteredLufs = -120.0f;   // the render with `master`
    float truePeakDb = -120.0f;     // of that render, dBTP
    int renders = 0;                // full renders it took
};

// Tolerances the result meets whenever the make-up range allows it.
inline constexpr float kAutoMasterTruePeakDb = -1.4f;
inline constexpr float kAutoMasterMinMakeupDb = -24.0f;
inline constexpr float kAutoMasterMaxMakeupDb = 30.0f;

// With `control`, progress is reported there and a cancel stops the work
// with RenderCancelled.
AutoMasterResult autoMasterSettings(const Project& project, const AssetTable& assets,
                                    RenderControl* control = nullptr);

} // namespace oxa
