/*
 * Turns the window's fixed pixel design into rectangles: each function returns the box one element
 * is painted or hit in, built from constants, the client size, a track index and a scroll offset.
 * Most vertical places hang off panelTop(clientHeight) or laneTop, so panel contents, lanes and
 * strips move together when the window is resized or scrolled. Scaled coordinates go through
 * truncPx. The slider functions convert a value to a place on a track and back again, so painting
 * and dragging agree.
 */
#include "app/layout.h"

#include "app/key_bindings.h"

#include <algorithm>
#include <cmath>

#include "app/button_tables.h"

namespace oxa::layout {

namespace {

// Horizontal place of one click button. Its height comes from transportBox, so it sits on the
// transport row.
struct ButtonSpan {
    int x;
    int width;
};

// Indexed like the click button table. Each span starts 6 pixels after the one before ends: 780 +
// 64 = 844, next at 850; 850 + 84 = 934, next at 940.
constexpr ButtonSpan kClickButtons[kClickButtonCount] = {{780, 64}, {850, 84}, {940, 76}};

// Truncation toward zero as the window does for every scaled coordinate;
// NaN and huge values land on 0 or the int range instead of being undefined.
int truncPx(double v) {
    // v == v is false only for NaN. The clamp keeps the cast within int range, where casting a
    // larger value would be undefined.
    if (!(v == v)) return 0;
    v = std::clamp(v, -1.0e9, 1.0e9);
    return static_cast<int>(v);
}

// Short name used by the per-track boxes below.
int top(std::size_t track, int scrollPx) { return laneTop(track, scrollPx); }

// A pan marker: 4 pixels wide around the pan's place on its track, standing
// 2 pixels over the track's top and bottom.
Box panMarker(const Box& track, float pan) {
    // Pan −1 lands on the track's left edge, 0 on its middle and +1 on its right. On a 56-pixel
    // track, pan 0.5 gives 1.5 × 0.5 × 56 = 42 pixels from the left.
    const int x = track.left + truncPx((static_cast<double>(pan) + 1.0) * 0.5 * track.width());
    return {x - 2, track.top - 2, x + 2, track.bottom + 2};
}

} // namespace

// --- Header -----------------------------------------------------------------

Box headerBand(int clientWidth) { return {0, 0, clientWidth, kHeaderBottom}; }
Box titleBox() { return {18, 8, 438, 36}; }
Box subtitleBox() { return {18, 36, 658, 54}; }

// Reads the transport table, so the box painted and the box hit are the one listed there. k is not
// range-checked.
Box transportButton(int k) { return kTransportButtons[k].box; }

Box clickButton(int k) {
    // k must be below kClickButtonCount; it is not checked.
    const ButtonSpan& b = kClickButtons[k];
    return transportBox(b.x, b.width);
}

Box timeBox() { return {780, 14, 1060, 38}; }
Box meterLineBox() { return {780, 40, 1140, 58}; }
Box inLabelBox() { return {1100, 12, 1130, 26}; }
// Both meter tracks are 160 pixels wide, the full scale of meterBarWidth.
Box inMeterTrack() { return {1100, 28, 1260, 38}; }
Box outLabelBox() { return {1100, 42, 1130, 56}; }
Box outMeterTrack() { return {1100, 58, 1260, 68}; }

int meterBarWidth(float peak) {
    // A peak of zero or below, or NaN, gives 0. Peaks above 1 are capped, so 0.5 fills 80 of the
    // 160 pixels.
    if (!(peak > 0.0f)) return 0;
    return truncPx(160.0f * std::min(peak, 1.0f));
}

int trackMeterFillPx(float level, int lengthPx) {
    // Filters out non-positive and NaN levels before log10.
    if (!(level > 0.0f)) return 0;
    const double db = 20.0 * std::log10(static_cast<double>(level));
    // Maps dB linearly from kTrackMeterFloorDb (empty) to 0 dB (full). Were the floor −60, a level
    // of 0.1 is −20 dB, f = 40/60, and a 90-pixel meter fills 60.
    const double f = std::clamp((db - kTrackMeterFloorDb) / -static_cast<double>(kTrackMeterFloorDb), 0.0, 1.0);
    return truncPx(f * lengthPx);
}

// --- Bottom panel -----------------------------------------------------------

Box bottomPanel(int clientWidth, int clientHeight) {
    return {0, panelTop(clientHeight), clientWidth, clientHeight};
}

Box panelTitleBox(int clientHeight) {
    const int p = panelTop(clientHeight);
    return {16, p + 8, 436, p + 30};
}

Box panelMessageBox(int clientWidth, int clientHeight) {
    const int p = panelTop(clientHeight);
    return {16, p + 28, clientWidth - 16, p + 46};
}

Box taskCancelButton(int clientWidth, int clientHeight) {
    const int p = panelTop(clientHeight);
    return {clientWidth - 96, p + 6, clientWidth - 16, p + 26};
}

Box taskProgressBar(int clientWidth, int clientHeight) {
    const int p = panelTop(clientHeight);
    // The left edge never moves left of 452, which keeps the bar clear of the panel title ending
    // at 436. The right edge stays 12 pixels short of the cancel button. The bar is empty once
    // clientWidth − 108 ≤ 452.
    return {std::max(452, clientWidth - 336), p + 11, clientWidth - 108, p + 21};
}

Box fxSliderLabel(int k, int clientHeight) {
    // Four sliders per row, 210 pixels apart, with rows 36 pixels apart. For example, k = 5 sits
    // at x 226 in the second row.
    const int x = 16 + 210 * (k % 4);
    const int y = panelTop(clientHeight) + 48 + 36 * (k / 4);
    return {x, y, x + 200, y + 14};
}

Box fxSliderTrack(int k, int clientHeight) {
    const int x = 16 + 210 * (k % 4);
    const int y = panelTop(clientHeight) + 48 + 36 * (k / 4);
    return {x, y + 16, x + 180, y + 24};
}

Box fxSliderHit(int k, int clientHeight) {
    const int x = 16 + 210 * (k % 4);
    // Relative to the label's top, the hit box runs from +10 to +30. That covers the track (+16 to
    // +24) with 6 pixels of slack above and below.
    const int y = panelTop(clientHeight) + 58 + 36 * (k / 4);
    return {x, y, x + 180, y + 20};
}

Box fxSliderValue(int k, int clientHeight) {
    const Box label = fxSliderLabel(k, clientHeight);
    // The value text shares the label's row and starts 80 pixels in, so a longer label runs under
    // it.
    return {label.left + 80, label.top, label.left + 180, label.bottom};
}

Box presetButton(int k, int clientHeight) {
    // Two columns 100 apart, with rows 26 apart. Buttons are 26 tall, so rows touch. presetHit
    // trims 2 pixels off each bottom, leaving a gap between rows that a press does not hit.
    const int x = 880 + 100 * (k % 2);
    const int y = panelTop(clientHeight) + 48 + 26 * (k / 2);
    return {x, y, x + 92, y + 26};
}

Box presetHit(int k, int clientHeight) {
    const Box b = presetButton(k, clientHeight);
    return {b.left, b.top, b.right, b.top + 24};
}

// Pinned to the window's bottom edge rather than to panelTop.
Box pitchNrButton(int clientHeight) { return {1088, clientHeight - 48, 1268, clientHeight - 20}; }

// --- Arrange view -----------------------------------------------------------

Box trackColumn(int clientHeight) { return {0, kTimelineTop, kTimelineLeft, panelTop(clientHeight)}; }
Box ruler(int clientWidth) { return {kTimelineLeft, kTimelineTop, clientWidth, kRulerBottom}; }
Box rulerCorner() { return {0, kTimelineTop, kTimelineLeft, kRulerBottom}; }
Box fitButton() { return {8, kTimelineTop + 3, 52, kRulerBottom - 3}; }
Box followButton() { return {58, kTimelineTop + 3, 126, kRulerBottom - 3}; }

Box laneViewport(int clientWidth, int clientHeight) {
    // Stops short of both scroll bars, which take the right and bottom kScrollBarPx of the
    // timeline area.
    return {kTimelineLeft, kRulerBottom, clientWidth - kScrollBarPx, panelTop(clientHeight) - kScrollBarPx};
}

Box zoomReadout(int clientHeight) {
    const int p = panelTop(clientHeight);
    return {8, p - kScrollBarPx - 2, kTimelineLeft - 4, p};
}

Box hScrollTrack(int clientWidth, int clientHeight) {
    const int p = panelTop(clientHeight);
    return {kTimelineLeft, p - kScrollBarPx, clientWidth - kScrollBarPx, p};
}

Box vScrollTrack(int clientWidth, int clientHeight) {
    return {clientWidth - kScrollBarPx, kRulerBottom, clientWidth, panelTop(clientHeight) - kScrollBarPx};
}

int timelineX(double seconds, float pxPerSec) {
    // Unscrolled: 2 s at 50 px/s is kTimelineLeft + 100.
    return kTimelineLeft + truncPx(seconds * static_cast<double>(pxPerSec));
}

int timelineX(double seconds, const Timeline& view) {
    // Scrolled: with scrollSec 10 and 50 px/s, 12 s lands at kTimelineLeft + 100. A time before
    // scrollSec gives a place left of the timeline.
    return kTimelineLeft + truncPx((seconds - view.scrollSec) * static_cast<double>(view.pxPerSec));
}

double timelineSec(int x, const Timeline& view) {
    // Inverse of the scrolled timelineX, without truncation.
    return view.scrollSec + static_cast<double>(x - kTimelineLeft) / static_cast<double>(view.pxPerSec);
}

Box rulerMark(int x) { return {x, kTimelineTop, x + 1, kRulerBottom}; }
Box rulerLabel(int x) { return {x + 4, kTimelineTop, x + 64, kRulerBottom}; }

int laneTop(std::size_t track, int scrollPx) {
    // Lanes stack at kLaneHeight pitch under the ruler, and scrollPx shifts them all up. Lanes
    // scrolled past the top get tops above kRulerBottom.
    return kRulerBottom + kLaneHeight * static_cast<int>(track) - scrollPx;
}

// The painted header is 76 pixels tall, while its hit box spans the whole lane pitch, kLaneHeight.
Box trackHeader(std::size_t track, int s) { return {0, top(track, s), kTimelineLeft, top(track, s) + 76}; }
Box trackHeaderHit(std::size_t track, int s) {
    return {0, top(track, s), kTimelineLeft, top(track, s) + kLaneHeight};
}
Box lane(std::size_t track, int clientWidth, int s) {
    return {kTimelineLeft, top(track, s), clientWidth - kScrollBarPx, top(track, s) + 76};
}
Box trackName(std::size_t track, int s) { return {10, top(track, s) + 8, 110, top(track, s) + 28}; }
Box arrangeVolumeText(std::size_t track, int s) { return {110, top(track, s) + 8, 170, top(track, s) + 28}; }

Box arrangeMeter(std::size_t track, int s) { return {32, top(track, s) + 67, 166, top(track, s) + 72}; }

Box trackDeleteButton(std::size_t track, int s) { return {10, top(track, s) + 59, 26, top(track, s) + 75}; }

Box arrangeToggle(std::size_t track, int k, int s) {
    // Four fit left of the fader column.
    const int x = 10 + 24 * k;
    // k = 3 gives x 82 to 104, which ends before the fader column at 110.
    return {x, top(track, s) + 34, x + 22, top(track, s) + 56};
}

Box arrangeFaderTrack(std::size_t track, int s) { return {110, top(track, s) + 36, 166, top(track, s) + 44}; }
Box arrangeFaderHit(std::size_t track, int s) { return {110, top(track, s) + 32, 166, top(track, s) + 46}; }
Box arrangePanTrack(std::size_t track, int s) { return {110, top(track, s) + 52, 166, top(track, s) + 60}; }
Box arrangePanHit(std::size_t track, int s) { return {110, top(track, s) + 48, 166, top(track, s) + 64}; }

Box arrangePanMarker(std::size_t track, float pan, int s) { return panMarker(arrangePanTrack(track, s), pan); }

Box clipBox(std::size_t track, double timelineStartSec, double lengthSec, float pxPerSec) {
    // Unscrolled overload: the view has no time scroll and no lane scroll.
    return clipBox(track, timelineStartSec, lengthSec, Timeline{pxPerSec, 0.0, 0});
}

Box clipBox(std::size_t track, double timelineStartSec, double lengthSec, const Timeline& view) {
    const int x0 = timelineX(timelineStartSec, view);
    const int x1 = clipEndX(timelineStartSec, lengthSec, view);
    // The end comes from start + length rather than from a scaled length, so a clip that starts
    // where another ends shares its truncated edge. A very short clip still gets kClipMinWidth
    // pixels.
    const int w = std::max(kClipMinWidth, x1 - x0);
    const int y = top(track, view.laneScrollPx);
    return {x0, y + 8, x0 + w, y + 66};
}

int clipEndX(double timelineStartSec, double lengthSec, float pxPerSec) {
    return timelineX(timelineStartSec + lengthSec, pxPerSec);
}

int clipEndX(double timelineStartSec, double lengthSec, const Timeline& view) {
    return timelineX(timelineStartSec + lengthSec, view);
}

Box playhead(double positionSec, float pxPerSec, int clientHeight) {
    const int x = timelineX(positionSec, pxPerSec);
    return {x, kTimelineTop, x + 2, panelTop(clientHeight)};
}

Box playhead(double positionSec, const Timeline& view, int clientHeight) {
    const int x = timelineX(positionSec, view);
    // Two pixels wide. Unlike the unscrolled overload, this one stops kScrollBarPx above the
    // panel, clear of the horizontal scroll bar.
    return {x, kTimelineTop, x + 2, panelTop(clientHeight) - kScrollBarPx};
}

Box helpOverlay(int clientWidth, int clientHeight) {
    const int w = 520;
    // The title, one 22-pixel line per listed key, and the closing line.
    int rows = 0;
    // Only bindings with keyText get a line. A second key for the same action shares its first
    // key's line.
    for (const KeyBinding& b : kKeyBindings) rows += b.keyText ? 1 : 0;
    // The current table lists 23 keys: 42 + 22 × 23 + 40 = 588 pixels, above the 420 minimum.
    const int h = std::max(420, 42 + 22 * rows + 40);
    // Centred, but never pushed off the top-left when the window is smaller than the overlay.
    const int left = std::max(0, (clientWidth - w) / 2);
    const int top = std::max(0, (clientHeight - h) / 2);
    return {left, top, left + w, top + h};
}

// --- Mix desk ---------------------------------------------------------------

int mixStripX(std::size_t track, int s) { return 28 + kMixStripPitch * static_cast<int>(track) - s; }

Box mixStrip(std::size_t track, int clientHeight, int s) {
    const int x = mixStripX(track, s);
    // The strip's background reaches 12 pixels left of mixStripX and 88 pixels right of it.
    return {x - 12, 136, x + 88, panelTop(clientHeight) - 8};
}

Box mixName(std::size_t track, int s) {
    const int x = mixStripX(track, s);
    return {x - 6, 144, x + 82, 162};
}

Box mixToggle(std::size_t track, int k, int s) {
    // Toggles start 8 pixels left of the strip's x. k = 3 spans x + 64 to x + 86, inside the
    // strip's right edge at x + 88.
    const int x = mixStripX(track, s) - 8 + 24 * k;
    return {x, 166, x + 22, 186};
}

// Shrinks with the window. It is zero or negative when panelTop is 274 or less, which leaves the
// fader, meter and hit boxes empty.
int mixFaderHeight(int clientHeight) { return panelTop(clientHeight) - 274; }

Box mixFaderTrack(std::size_t track, int clientHeight, int s) {
    const int x = mixStripX(track, s);
    return {x + 32, kMixFaderTop, x + 46, kMixFaderTop + mixFaderHeight(clientHeight)};
}

Box mixFaderHit(std::size_t track, int clientHeight, int s) {
    const int x = mixStripX(track, s);
    // Eight pixels wider than the fader track on each side, so a press near the thin track still
    // catches it.
    return {x + 24, kMixFaderTop, x + 54, kMixFaderTop + mixFaderHeight(clientHeight)};
}

Box mixFaderValue(std::size_t track, int clientHeight, int s) {
    const int x = mixStripX(track, s);
    const int bottom = kMixFaderTop + mixFaderHeight(clientHeight);
    return {x - 6, bottom + 6, x + 84, bottom + 22};
}

Box mixMeter(std::size_t track, int clientHeight, int s) {
    const int x = mixStripX(track, s);
    return {x + 58, kMixFaderTop, x + 64, kMixFaderTop + mixFaderHeight(clientHeight)};
}

Box mixPanTrack(std::size_t track, int clientHeight, int s) {
    const int x = mixStripX(track, s);
    const int p = panelTop(clientHeight);
    return {x, p - 48, x + 80, p - 40};
}

Box mixPanHit(std::size_t track, int clientHeight, int s) {
    const int x = mixStripX(track, s);
    const int p = panelTop(clientHeight);
    return {x, p - 54, x + 80, p - 34};
}

Box mixPanMarker(std::size_t track, float pan, int clientHeight, int s) {
    return panMarker(mixPanTrack(track, clientHeight, s), pan);
}

Box mixPanLabel(std::size_t track, int clientHeight, int s) {
    const int x = mixStripX(track, s);
    const int p = panelTop(clientHeight);
    return {x, p - 32, x + 80, p - 18};
}

namespace {
// The master strip follows the last track's strip: with 2 tracks it starts at 2 × kMixStripPitch,
// less the scroll.
int masterStripLeft(std::size_t trackCount, int s) { return kMixStripPitch * static_cast<int>(trackCount) - s; }
} // namespace

Box masterStrip(std::size_t trackCount, int clientHeight, int s) {
    const int m = masterStripLeft(trackCount, s);
    return {m + 28, 136, m + 148, panelTop(clientHeight) - 8};
}

Box masterStripTitle(std::size_t trackCount, int s) {
    const int m = masterStripLeft(trackCount, s);
    return {m + 36, 146, m + 140, 168};
}

Box masterStripLufs(std::size_t trackCount, int s) {
    const int m = masterStripLeft(trackCount, s);
    return {m + 36, 176, m + 140, 194};
}

Box masterStripPeak(std::size_t trackCount, int s) {
    const int m = masterStripLeft(trackCount, s);
    return {m + 36, 196, m + 140, 214};
}

Box masterStripHint(std::size_t trackCount, int s) {
    const int m = masterStripLeft(trackCount, s);
    return {m + 36, 226, m + 140, 266};
}

// Passes clientHeight 0 because only the strip's right edge is used. The result is the unscrolled
// desk width plus a 16-pixel margin.
int mixDeskWidth(std::size_t trackCount) { return masterStrip(trackCount, 0).right + 16; }

Box mixScrollTrack(int clientWidth, int clientHeight) {
    const int p = panelTop(clientHeight);
    return {0, p - kScrollBarPx, clientWidth, p};
}

// --- Master view ------------------------------------------------------------

Box masterPanel(int clientWidth, int clientHeight) {
    return {16, 136, clientWidth - 16, panelTop(clientHeight) - 8};
}

Box masterHeading() { return {32, 144, 432, 168}; }
Box masterSubheading() { return {32, 170, 732, 188}; }

Box masterSliderLabel(int k) {
    // Two columns 420 apart, with rows 52 apart.
    const int x = 40 + 420 * (k % 2);
    const int y = 208 + 52 * (k / 2);
    return {x, y, x + 380, y + 16};
}

Box masterSliderTrack(int k) {
    const int x = 40 + 420 * (k % 2);
    const int y = 208 + 52 * (k / 2);
    return {x, y + 20, x + 360, y + 30};
}

Box masterSliderHit(int k) {
    const int x = 40 + 420 * (k % 2);
    const int y = 208 + 52 * (k / 2);
    // Relative to the label's top, the hit box runs from +10 to +34, around the track at +20 to
    // +30.
    return {x, y + 10, x + 360, y + 34};
}

Box masterSliderValue(int k) {
    const Box label = masterSliderLabel(k);
    return {label.left + 200, label.top, label.left + 360, label.bottom};
}

Box masterCalibrateButton() { return {40, 420, 160, 446}; }
Box masterLatencyText() { return {176, 420, 816, 446}; }

// --- Sliders ----------------------------------------------------------------

float sliderFraction(float value, float min, float max) {
    const float f = (value - min) / (max - min);
    // When max == min, a value equal to min gives 0/0, which is NaN and becomes 0. Any other value
    // gives ±infinity, which the clamp pins to 0 or 1.
    if (!(f == f)) return 0.0f;
    return std::clamp(f, 0.0f, 1.0f);
}

int sliderFillWidth(float value, float min, float max, int trackWidth) {
    // Value 0.25 in 0 to 1 on a 180-pixel track fills 45 pixels.
    return truncPx(static_cast<double>(trackWidth) * sliderFraction(value, min, max));
}

} // namespace oxa::layout

namespace oxa::layout {

float sliderValueAt(int x, const Box& track, float min, float max) {
    // The max(1, …) avoids dividing by zero on an empty track. The clamp pins drags past either
    // end to min or max.
    const float g = static_cast<float>(x - track.left) / static_cast<float>(std::max(1, track.width()));
    return min + std::clamp(g, 0.0f, 1.0f) * (max - min);
}

float sliderValueAtY(int y, const Box& track, float min, float max) {
    // Measured up from the bottom, so y at the bottom gives min and y at the top gives max, as a
    // vertical fader reads.
    const float g = static_cast<float>(track.bottom - y) / static_cast<float>(std::max(1, track.height()));
    return min + std::clamp(g, 0.0f, 1.0f) * (max - min);
}

} // namespace oxa::layout
