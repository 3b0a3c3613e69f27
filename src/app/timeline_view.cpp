/*
 * Turns the Arrange view's zoom (pixels per second) and its three scroll offsets in WindowState,
 * together with the client size, into the span of song the lanes show, clamped offsets, scroll-bar
 * thumb boxes and ruler labels. The layout helpers supply the lane, scroll-track and mix-strip
 * geometry, and only the functions taking a non-const WindowState change it. Non-finite times and
 * factors are swapped for safe fallbacks through finiteOr. zoomAt, followPlayhead and revealSpan
 * bound scrollSec only below, at zero, while its upper bound against the song's end comes from
 * clampView.
 */
#include "app/timeline_view.h"

#include <algorithm>
#include <cmath>

#include "base/number_text.h"

namespace oxa {

namespace {

// Room after the song's end when scrolled fully right, as a share of the view.
constexpr double kEndRoom = 0.05;
// "Fit" leaves this share of the view after the song's end.
constexpr double kFitRoom = 0.02;
// Paging: the playhead at this share of the view turns the page, and sits at
// the other share afterwards.
constexpr double kPageAt = 0.95;
constexpr double kPageLead = 0.05;
// A thumb is never drawn shorter than this unless the scroll track itself is shorter.
constexpr int kMinThumbPx = 16;
constexpr int kMinRulerGapPx = 64;

// Keeps a NaN or infinite clip time or duration from spreading through the std::max and std::clamp
// calls below.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

// laneViewport is asked with 0 for the dimension that is not read. The floor of 1 keeps the zoom
// limits derived from this width above zero.
int laneViewWidth(int clientWidth) { return std::max(1, layout::laneViewport(clientWidth, 0).width()); }

int laneViewHeight(int clientHeight) { return std::max(1, layout::laneViewport(0, clientHeight).height()); }

// For example, 800 px at 100 px/s is 8 s. This divides by pxPerSec, so it relies on a positive
// zoom, which clampView restores.
double visibleSec(const WindowState& state, int clientWidth) {
    return static_cast<double>(laneViewWidth(clientWidth)) / static_cast<double>(state.pxPerSec);
}

// The zoom at which kMaxVisibleSec seconds exactly fill the lanes. Any lower pxPerSec would show
// more than that.
float minPxPerSec(int clientWidth) { return static_cast<float>(laneViewWidth(clientWidth) / kMaxVisibleSec); }

float maxPxPerSec(int clientWidth) { return static_cast<float>(laneViewWidth(clientWidth) / kMinVisibleSec); }

// With no clips this is just the duration, with a negative or non-finite duration counted as 0.
// For example, a 90 s duration and a clip from 80 s lasting 20 s give 100 s.
double songEndSec(const Project& project, double durationSec) {
    double end = std::max(0.0, finiteOr(durationSec, 0.0));
    for (const Track& track : project.tracks) {
        for (const Clip& clip : track.clips) end = std::max(end, finiteOr(clip.timelineStartSec + clip.lengthSec, 0.0));
    }
    return end;
}

// With 10 s shown and the song ending at 100 s, this is 100.5 s while scrolled to 0, and 130 s
// once the view has moved on to 120 s.
double scrollExtentSec(const WindowState& state, int clientWidth, double endSec) {
    const double shown = visibleSec(state, clientWidth);
    return std::max(std::max(0.0, endSec) + kEndRoom * shown, std::max(shown, state.scrollSec + shown));
}

int lanesHeight(std::size_t trackCount) { return layout::kLaneHeight * static_cast<int>(trackCount); }

// This is 0 when every lane fits in the view.
int maxLaneScrollPx(std::size_t trackCount, int clientHeight) {
    return std::max(0, lanesHeight(trackCount) - laneViewHeight(clientHeight));
}

// The !(>0) test also catches a NaN zoom. The furthest scroll puts the song's end 5 % of the view
// from the right edge: with 10 s shown and a 100 s song it is 90.5 s, and 0 when the song is
// shorter than the view.
void clampView(WindowState& state, int clientWidth, int clientHeight, double endSec, std::size_t trackCount) {
    if (!(state.pxPerSec > 0.0f)) state.pxPerSec = kStartPxPerSec;
    state.pxPerSec = std::clamp(state.pxPerSec, minPxPerSec(clientWidth), maxPxPerSec(clientWidth));
    const double shown = visibleSec(state, clientWidth);
    const double furthest = std::max(0.0, std::max(0.0, finiteOr(endSec, 0.0)) + kEndRoom * shown - shown);
    state.scrollSec = std::clamp(finiteOr(state.scrollSec, 0.0), 0.0, std::max(furthest, 0.0));
    state.laneScrollPx = std::clamp(state.laneScrollPx, 0, maxLaneScrollPx(trackCount, clientHeight));
    state.mixScrollPx = std::clamp(state.mixScrollPx, 0, maxMixScrollPx(trackCount, clientWidth));
}

// The time under the anchor is read before the zoom changes, and scrollSec is then solved so that
// this time lands under the same pixel. For example, with the anchor 200 px into the lanes at 12 s
// and the zoom doubled to 200 px/s, scrollSec becomes 11 s. Near the start the zero floor can let
// the anchor drift. A non-finite factor leaves the zoom unchanged.
void zoomAt(WindowState& state, double factor, int x, int clientWidth) {
    const layout::Box view = layout::laneViewport(clientWidth, 0);
    const int anchorX = std::clamp(x, view.left, view.right);
    const double anchorSec = layout::timelineSec(anchorX, state.timeline());
    const double zoomed = static_cast<double>(state.pxPerSec) * finiteOr(factor, 1.0);
    state.pxPerSec = static_cast<float>(
        std::clamp(zoomed, static_cast<double>(minPxPerSec(clientWidth)), static_cast<double>(maxPxPerSec(clientWidth))));
    state.scrollSec = std::max(0.0, anchorSec - static_cast<double>(anchorX - view.left) / state.pxPerSec);
}

// With 1000 px of lanes and a 100 s song, the span is 102 s and the zoom about 9.8 px/s. An empty
// song falls back to a span of kMinVisibleSec.
void fitSong(WindowState& state, int clientWidth, double endSec) {
    const double span = std::max(kMinVisibleSec, std::max(0.0, finiteOr(endSec, 0.0)) * (1.0 + kFitRoom));
    state.pxPerSec = static_cast<float>(
        std::clamp(static_cast<double>(laneViewWidth(clientWidth)) / span, static_cast<double>(minPxPerSec(clientWidth)),
                   static_cast<double>(maxPxPerSec(clientWidth))));
    state.scrollSec = 0.0;
}

bool followPlayhead(WindowState& state, double positionSec, int clientWidth) {
    if (!std::isfinite(positionSec)) return false;
    const double shown = visibleSec(state, clientWidth);
    // With 20 s shown and the view at 0, nothing happens up to 19 s. At 19 s the view pages to 18
    // s. A playhead at 5 s while the view starts at 30 s pages back to 4 s.
    if (positionSec >= state.scrollSec && positionSec < state.scrollSec + kPageAt * shown) return false;
    const double paged = std::max(0.0, positionSec - kPageLead * shown);
    // Near the start the floor at 0 can yield the current offset, and this is then reported as no
    // page turn.
    if (paged == state.scrollSec) return false;
    state.scrollSec = paged;
    return true;
}

// Example: with 10 s shown from 0, the span 12–14 s moves the view to 4.5 s, so the span's end
// sits at 95 %.
void revealSpan(WindowState& state, double startSec, double endSec, int clientWidth) {
    const double shown = visibleSec(state, clientWidth);
    if (endSec - startSec >= shown || startSec < state.scrollSec) {
        state.scrollSec = std::max(0.0, startSec - kPageLead * shown);
    } else if (endSec > state.scrollSec + shown) {
        state.scrollSec = std::max(0.0, endSec - (1.0 - kPageLead) * shown);
    }
}

void revealTrack(WindowState& state, std::size_t track, int clientHeight) {
    // Measured from the ruler's bottom so that it is in the same coordinates as laneScrollPx.
    const int top = layout::laneTop(track) - layout::kRulerBottom;
    const int bottom = top + layout::kLaneHeight;
    const int height = laneViewHeight(clientHeight);
    if (top < state.laneScrollPx) state.laneScrollPx = top;
    else if (bottom > state.laneScrollPx + height) state.laneScrollPx = std::max(0, bottom - height);
}

// Position and size are shares of the extent. With a 400 px track, a 100 s extent, 10 s shown and
// scrollSec at 45 s, the thumb starts 180 px in and is 40 px long. The left edge is clamped last,
// so a minimum-size thumb still stays inside the track.
layout::Box timelineThumb(const WindowState& state, int clientWidth, int clientHeight, double endSec) {
    const layout::Box track = layout::hScrollTrack(clientWidth, clientHeight);
    const double extent = scrollExtentSec(state, clientWidth, endSec);
    const double width = static_cast<double>(track.width());
    int left = track.left + static_cast<int>(width * state.scrollSec / extent);
    int size = std::max(kMinThumbPx, static_cast<int>(width * visibleSec(state, clientWidth) / extent));
    size = std::min(size, track.width());
    left = std::clamp(left, track.left, track.right - size);
    return {left, track.top + 2, left + size, track.bottom - 2};
}

layout::Box lanesThumb(const WindowState& state, int clientWidth, int clientHeight, std::size_t trackCount) {
    const layout::Box track = layout::vScrollTrack(clientWidth, clientHeight);
    // The content is never less than the view, so the thumb fills the track while every lane fits.
    const double content = std::max(lanesHeight(trackCount), laneViewHeight(clientHeight));
    const double height = static_cast<double>(track.height());
    int size = std::max(kMinThumbPx, static_cast<int>(height * laneViewHeight(clientHeight) / content));
    size = std::min(size, track.height());
    int top = track.top + static_cast<int>(height * state.laneScrollPx / content);
    top = std::clamp(top, track.top, track.bottom - size);
    return {track.left + 2, top, track.right - 2, top + size};
}

double rulerStepSec(float pxPerSec) {
    static constexpr double kSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    for (double step : kSteps) {
        if (step * static_cast<double>(pxPerSec) >= kMinRulerGapPx) return step;
    }
    return 3600.0;
}

// Examples: 90 s with a 30 s step gives "1:30", 45 s with a 5 s step gives "45 s", and 3600 s
// gives "1:00:00". Seconds are rounded to the nearest whole first.
std::string rulerText(double sec, double stepSec) {
    if (stepSec < 1.0) return fixedText(sec, 1) + " s";
    const long long whole = std::llround(sec);
    if (stepSec < 60.0 && whole < 60) return std::to_string(whole) + " s";
    const long long hours = whole / 3600;
    const long long minutes = (whole / 60) % 60;
    const long long seconds = whole % 60;
    const std::string ss = (seconds < 10 ? "0" : "") + std::to_string(seconds);
    if (hours > 0) return std::to_string(hours) + ":" + (minutes < 10 ? "0" : "") + std::to_string(minutes) + ":" + ss;
    return std::to_string(minutes) + ":" + ss;
}

std::string shownSpanText(double seconds) {
    if (seconds < 60.0) return fixedText(seconds, 1) + " s shown";
    // A 60 s step forces rulerText's clock form, so 185 s reads "3:05 shown".
    return rulerText(seconds, 60.0) + " shown";
}

int maxMixScrollPx(std::size_t trackCount, int clientWidth) {
    return std::max(0, layout::mixDeskWidth(trackCount) - clientWidth);
}

layout::Box mixThumb(const WindowState& state, int clientWidth, int clientHeight, std::size_t trackCount) {
    const layout::Box track = layout::mixScrollTrack(clientWidth, clientHeight);
    // The client width is floored at 1 so the divisions below never divide by zero.
    const double content = std::max(layout::mixDeskWidth(trackCount), std::max(1, clientWidth));
    const double width = static_cast<double>(track.width());
    int size = std::max(kMinThumbPx, static_cast<int>(width * clientWidth / content));
    size = std::min(size, track.width());
    int left = track.left + static_cast<int>(width * state.mixScrollPx / content);
    left = std::clamp(left, track.left, track.right - size);
    return {left, track.top + 2, left + size, track.bottom - 2};
}

void revealMixStrip(WindowState& state, std::size_t track, int clientWidth) {
    const layout::Box strip = layout::mixStrip(track, 0); // its left and right do not depend on the height
    // A strip cut off on the left is aligned to the view's left edge. One cut off on the right is
    // aligned to the right edge.
    if (strip.left < state.mixScrollPx) state.mixScrollPx = std::max(0, strip.left);
    else if (strip.right > state.mixScrollPx + clientWidth) state.mixScrollPx = strip.right - clientWidth;
}

} // namespace oxa
