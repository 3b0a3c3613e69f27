/*
 * Places the loop toggle in the ruler corner, turns a loop range into a band cut to a span of the
 * view, picks the range the ruler shows and follows a ruler drag. dragLoopTo writes loopDragging
 * and loopDragEndSec into WindowState, and shownLoop reads them while DragMode::LoopRange is set,
 * so a drag in progress is drawn in place of the project's loop.
 */
#include "app/loop_view.h"

#include <algorithm>
#include <cstdlib>

#include "engine/loop_range.h"

namespace oxa {

namespace layout {
Box loopButton() { return {132, kTimelineTop + 3, 170, kRulerBottom - 3}; }
} // namespace layout

std::optional<layout::Box> loopBand(double startSec, double endSec, const layout::Timeline& view, int left,
                                    int right, int top, int bottom) {
    const int x0 = layout::timelineX(startSec, view);
    // The end is kept at least one pixel past the start, so an empty or reversed range still
    // shows; start and end both at x 300 give the band 300 … 301.
    const int x1 = std::max(layout::timelineX(endSec, view), x0 + 1); // at least a line
    if (x0 >= right || x1 <= left) return std::nullopt;
    return layout::Box{std::max(x0, left), top, std::min(x1, right), bottom};
}

std::optional<ShownLoop> shownLoop(const Project& project, const WindowState& state) {
    if (state.dragMode == DragMode::LoopRange && state.loopDragging)
        return ShownLoop{std::min(state.dragStartSec, state.loopDragEndSec),
                         std::max(state.dragStartSec, state.loopDragEndSec), true};
    // A NaN difference also fails this test, so it shows nothing.
    if (!(project.loopEndSec - project.loopStartSec >= kMinLoopSec)) return std::nullopt;
    return ShownLoop{project.loopStartSec, project.loopEndSec, project.loopOn};
}

void dragLoopTo(WindowState& state, int x) {
    // Once set, loopDragging stays set here even if the pointer comes back within kLoopDragPx of
    // the press.
    if (std::abs(x - state.dragStartX) > kLoopDragPx) state.loopDragging = true;
    // Clamped at 0, so a drag left of the timeline's start ends at time 0.
    state.loopDragEndSec = std::max(0.0, layout::timelineSec(x, state.timeline()));
}

} // namespace oxa
