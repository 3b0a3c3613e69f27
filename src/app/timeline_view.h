#pragma once
// The Arrange view's zoom and scrolling: how much of the song the lanes
// show, where the scroll bars' thumbs sit, paging along with the playhead
// and "Fit". Pure functions of the window state and the client size; the
// user-interface thread.

#include <cstddef>
#include <string>

#include "app/layout.h"
#include "app/window_state.h"
#include "project/project_model.h"

namespace oxa {

// The lanes' visible width and height in pixels (at least 1).
int laneViewWidth(int clientWidth);
int laneViewHeight(int clientHeight);
// Seconds across the lanes at the state's zoom.
double visibleSec(const WindowState& state, int clientWidth);
// The zoom limits: 2 hours and 1 second across the lanes.
float minPxPerSec(int clientWidth);
float maxPxPerSec(int clientWidth);

// Where the song ends: the later of the session's duration and the end of
// its last clip.
double songEndSec(const Project& project, double durationSec);
// The time the horizontal scroll bar spans: the song (or the playhead, if it
// is beyond) with a little room after it, and at least what the lanes show.
double scrollExtentSec(const WindowState& state, int clientWidth, double endSec);

// Keeps the zoom and the scroll offsets (the Mix desk's too) within their ranges.
void clampView(WindowState& state, int clientWidth, int clientHeight, double endSec, std::size_t trackCount);
// Multiplies the zoom, keeping the time under x (a client x, limited to the
// lanes) where it is.
void zoomAt(WindowState& state, double factor, int x, int clientWidth);
// The whole song across the lanes, from 0 s.
void fitSong(WindowState& state, int clientWidth, double endSec);
// While playing: when the playhead reaches 95 % of the view (or is left of
// it), the view pages so that the playhead sits at 5 %. True when it paged.
bool followPlayhead(WindowState& state, double positionSec, int clientWidth);
// Scrolls as little as needed to show the time span / the track's lane.
void revealSpan(WindowState& state, double startSec, double endSec, int clientWidth);
void revealTrack(WindowState& state, std::size_t track, int clientHeight);

// The lanes' total height and the furthest they scroll up.
int lanesHeight(std::size_t trackCount);
int maxLaneScrollPx(std::size_t trackCount, int clientHeight);

// The thumbs of the two scroll bars.
layout::Box timelineThumb(const WindowState& state, int clientWidth, int clientHeight, double endSec);
layout::Box lanesThumb(const WindowState& state, int clientWidth, int clientHeight, std::size_t trackCount);

// The Mix desk's sideways scroll: the furthest the strips scroll (0 when
// they all fit), the scroll bar's thumb, and the least scroll that shows a
// track's whole strip.
int maxMixScrollPx(std::size_t trackCount, int clientWidth);
layout::Box mixThumb(const WindowState& state, int clientWidth, int clientHeight, std::size_t trackCount);
void revealMixStrip(WindowState& state, std::size_t track, int clientWidth);

// The ruler's spacing at a zoom: the smallest of 0.1, 0.2, 0.5, 1, 2, 5, 10,
// 15, 30 s, 1, 2, 5, 10, 15, 30 min and 1 h whose marks lie at least 64
// pixels apart.
double rulerStepSec(float pxPerSec);
// A ruler label: "0.5 s", "12 s", "1:30", "1:00:00".
std::string rulerText(double sec, double stepSec);
// The span the lanes show, for the readout under the headers: "52.6 s
// shown", "3:05 shown".
std::string shownSpanText(double seconds);

} // namespace oxa
