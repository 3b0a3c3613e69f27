#pragma once
// The loop on the timeline: where its toggle sits, the band that shows its
// range on the ruler and over the lanes, and the ruler drag that sets it.
//
// A press on the ruler seeks there, as a click always did; moving more than
// kLoopDragPx pixels with the button held turns the press into a loop drag,
// and the release sets the loop from the press to the pointer (and switches
// it on). The playhead then stands at the loop's start (or its end, for a
// drag to the left), ready for PLAY.

#include <optional>

#include "app/canvas.h"
#include "app/layout.h"
#include "app/window_state.h"
#include "project/project_model.h"

namespace oxa {

inline constexpr int kLoopDragPx = 4;

namespace loop_colour {
inline constexpr Rgb rulerOn = rgb(70, 52, 20);  // the range on the ruler while the loop is on
inline constexpr Rgb rulerOff = rgb(36, 34, 32); // a range kept while the loop is off
inline constexpr Rgb lane = rgb(27, 25, 22);     // the lanes' background inside the loop
} // namespace loop_colour

namespace layout {
// The loop toggle, in the ruler's corner after Fit and Follow.
Box loopButton();
} // namespace layout

// The x span of [startSec, endSec) in `view`, cut to [left, right), as a box
// from `top` to `bottom`; nothing when none of it shows.
std::optional<layout::Box> loopBand(double startSec, double endSec, const layout::Timeline& view, int left,
                                    int right, int top, int bottom);

// The range the ruler shows: the loop being dragged, else the project's
// (nothing without one). `on` says whether it is lit.
struct ShownLoop {
    double startSec = 0.0;
    double endSec = 0.0;
    bool on = false;
};
std::optional<ShownLoop> shownLoop(const Project& project, const WindowState& state);

// A move during a ruler press (DragMode::LoopRange): past kLoopDragPx the
// press becomes a loop drag that follows the pointer.
void dragLoopTo(WindowState& state, int x);

} // namespace oxa
