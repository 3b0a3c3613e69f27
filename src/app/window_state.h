#pragma once
// The window's own state: the current view, the timeline's zoom and scroll,
// following, the help overlay and the drag in progress. Everything else the
// window shows is read from the session anew on every paint.

#include <string>

#include "app/layout.h"

namespace oxa {

enum class View : int { Arrange = 0, MixDesk = 1, Master = 2 };

// What a mouse move does while the left button is held.
enum class DragMode : int {
    None = 0,
    MoveClip = 1,
    TrimClipStart = 2,
    TrimClipEnd = 3,
    ArrangeFader = 4,
    ArrangePan = 5,
    FxSlider = 6,
    MixFader = 8,
    MixPan = 9,
    MasterSlider = 10,
    ScrollTimeline = 11, // the horizontal scroll bar's thumb
    ScrollLanes = 12,    // the vertical scroll bar's thumb
    LoopRange = 13,      // a press on the ruler: a seek, then maybe a loop drag (loop_view.h)
    ScrollMixDesk = 14,  // the Mix desk's scroll bar's thumb
};

// The window's client size when it opens, and its repaint period.
inline constexpr int kWindowWidth = 1440;
inline constexpr int kWindowHeight = 900;
// How often the window asks whether anything it shows has changed; it
// repaints only when something has.
inline constexpr int kRepaintMs = 33;

inline constexpr float kStartPxPerSec = 80.0f;
// The lanes show between 1 second and 2 hours across their width.
inline constexpr double kMinVisibleSec = 1.0;
inline constexpr double kMaxVisibleSec = 7200.0;
inline constexpr float kWheelZoomStep = 1.1f;

struct WindowState {
    float pxPerSec = kStartPxPerSec;
    double scrollSec = 0.0; // the time at the lanes' left edge
    int laneScrollPx = 0;   // how far the lanes are scrolled up
    int mixScrollPx = 0;    // how far the Mix desk's strips are scrolled left
    bool follow = true;     // while playing, the view pages along with the playhead
    bool helpVisible = false;
    View view = View::Arrange;

    layout::Timeline timeline() const { return {pxPerSec, scrollSec, laneScrollPx}; }

    DragMode dragMode = DragMode::None;
    int dragTrack = 0;
    std::string dragClipId;
    // A clip's start, source offset and length when its drag began (a scroll
    // bar's drag keeps its start and its scale in the first and last).
    double dragStartSec = 0.0;
    double dragSourceOffsetSec = 0.0;
    double dragLengthSec = 0.0;
    int dragStartX = 0;
    int dragStartY = 0;
    bool loopDragging = false;   // the ruler press has moved far enough to set a loop
    double loopDragEndSec = 0.0; // where the loop drag's pointer is
    int fxParam = -1;
    int masterParam = -1;
};

} // namespace oxa
