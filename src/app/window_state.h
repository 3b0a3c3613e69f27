#pragma once
// The window's own state: the current view, the timeline zoom and the drag in
// progress. Everything else the window shows is read from the session anew
// on every paint.

#include <string>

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
};

// The window's client size when it opens, and its repaint period.
inline constexpr int kWindowWidth = 1440;
inline constexpr int kWindowHeight = 900;
inline constexpr int kRepaintMs = 33;

inline constexpr float kStartPxPerSec = 80.0f;
inline constexpr float kMinPxPerSec = 24.0f;
inline constexpr float kMaxPxPerSec = 240.0f;
inline constexpr float kWheelZoomStep = 1.1f;

struct WindowState {
    float pxPerSec = kStartPxPerSec; // the timeline starts at 0 s at its left edge
    View view = View::Arrange;

    DragMode dragMode = DragMode::None;
    int dragTrack = 0;
    std::string dragClipId;
    // A clip's start, source offset and length when its drag began; the
    // Mix-desk fader keeps its top and height in the first and last instead.
    double dragStartSec = 0.0;
    double dragSourceOffsetSec = 0.0;
    double dragLengthSec = 0.0;
    int dragStartX = 0;
    int fxParam = -1;
    int masterParam = -1;
};

} // namespace oxa
